// The game's music: scores are read as written (or refused with the line
// and the reason), and every piece renders with the real synthesiser into
// a loop that is neither silent nor clipping and comes round without a jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "music_paths.hpp"
#include "render/music/score.hpp"
#include "render/music/synth.hpp"

namespace hf::music {
namespace {

namespace fs = std::filesystem;

const char* kHead = "tempo 120\nmeter 4\nbars 4\ninstrument lead program 73\n";

TEST(Score, NotesFollowOneAnotherFromTheirBar) {
  auto r = ParseScore(std::string(kHead) +
                      "# a comment\n"
                      "lead 2: E5:1 r:0.5 F#4+A4:1.5!100 Bb3:2/3   # F# is a pitch, this is a comment\n"
                      "lead 1+1.5: 60:0.5\n");
  ASSERT_TRUE(r.score) << r.error;
  const Score& s = *r.score;
  EXPECT_DOUBLE_EQ(s.seconds(), 8.0);
  ASSERT_EQ(s.notes.size(), 5u);
  struct Want {
    int key;
    double start, length;
    int velocity;
  };
  const Want want[] = {{60, 1.5, 0.5, 80}, {76, 4, 1, 80}, {66, 5.5, 1.5, 100}, {69, 5.5, 1.5, 100}, {58, 7, 2.0 / 3, 80}};
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(s.notes[i].key, want[i].key) << i;
    EXPECT_DOUBLE_EQ(s.notes[i].start, want[i].start) << i;
    EXPECT_DOUBLE_EQ(s.notes[i].length, want[i].length) << i;
    EXPECT_EQ(s.notes[i].velocity, want[i].velocity) << i;
  }
}

TEST(Score, CopiesRepeatBarsTransposedAndManyTimes) {
  auto r = ParseScore(std::string(kHead) +
                      "instrument drums channel 9\n"
                      "lead 1: C4:4\n"
                      "drums 1: 36:1 38:1\n"
                      "copy drums 1-1 to 2 times 3\n"
                      "copy lead 1-1 to 3 transpose 7\n");
  ASSERT_TRUE(r.score) << r.error;
  std::vector<double> kicks;
  int g4 = 0;
  for (const Note& n : r.score->notes) {
    if (n.key == 36) kicks.push_back(n.start);
    if (n.key == 67 && n.start == 8) ++g4;
  }
  EXPECT_EQ(kicks, (std::vector<double>{0, 4, 8, 12}));
  EXPECT_EQ(g4, 1);
}

struct BadCase {
  const char* text;
  const char* error;
};

TEST(Score, AWrongScoreIsRefusedWithItsLineAndWhy) {
  const BadCase cases[] = {
      {"tempo 500\n", "line 1: tempo takes"},
      {"bars 4\ninstrument lead volume 90\nlead 1: C4:1\n", "line 2: instrument 'lead' needs a program"},
      {"bars 4\ninstrument lead program 130\n", "line 2: program takes a whole number from 0 to 127"},
      {"bars 4\ninstrument lead program 1\ninstrument lead program 2\n", "line 3: instrument 'lead' is named twice"},
      {"bars 2\ninstrument lead program 1\nlead 2: C4:4 D4:1\n", "line 3: 'D4:1' goes past the loop's end"},
      {"bars 2\ninstrument lead program 1\nlead 1: H4:1\n", "line 3: 'H4' is no pitch"},
      {"bars 2\ninstrument lead program 1\nlead 1: C4\n", "line 3: 'C4' needs a length"},
      {"bars 2\ninstrument lead program 1\nlead 1: C4:0\n", "line 3: 'C4:0': the length must be"},
      {"bars 2\ninstrument lead program 1\nlead 3: C4:1\n", "line 3: the bar takes a whole number from 1 to 2"},
      {"bars 2\nflute 1: C4:1\n", "line 2: 'flute' is neither a setting nor an instrument's notes"},
      {"instrument lead program 1\nlead 1: C4:1\n", "line 2: the loop's length (bars N) must come before the notes"},
      {"bars 2\ninstrument lead program 1\nlead 1: C4:1\ncopy lead 1-1 to 2 times 2\n", "line 4: the copy goes past"},
      {"bars 2\ninstrument lead program 1\nlead 1: C4:1\ncopy lead 2-2 to 1\n", "line 4: bars 2-2 hold no notes"},
      {"bars 2\ninstrument lead program 1\n", "the score has no notes"},
      {"", "the score gives no length"},
  };
  for (const BadCase& c : cases) {
    auto r = ParseScore(c.text);
    EXPECT_FALSE(r.score) << c.text;
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << "for:\n" << c.text << "got: " << r.error;
  }
}

TEST(Score, PitchNames) {
  const std::pair<const char*, int> cases[] = {{"C4", 60}, {"A4", 69}, {"F#3", 54}, {"Bb5", 82}, {"C-1", 0},
                                               {"G9", 127}, {"36", 36}, {"127", 127}};
  for (auto [name, key] : cases) EXPECT_EQ(KeyOf(name), key) << name;
  for (const char* bad : {"", "H2", "C", "G#9", "128", "c4", "C4x"}) EXPECT_FALSE(KeyOf(bad)) << bad;
}

// ----- the pieces, rendered

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> Scores() {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(HF_MUSIC_SCORES))
    if (entry.path().extension() == ".score") out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Music, EveryPieceLoopsAtAnEvenLevelWithoutClippingOrAJumpAtTheSeam) {
  const auto scores = Scores();
  ASSERT_GE(scores.size(), 2u) << "a calm piece for the menus and a livelier one for play";
  for (const fs::path& path : scores) {
    SCOPED_TRACE(path.filename().string());
    auto parsed = ParseScore(ReadFile(path));
    ASSERT_TRUE(parsed.score) << parsed.error;
    const double seconds = parsed.score->seconds();
    EXPECT_GE(seconds, 60);
    EXPECT_LE(seconds, 120);
    RenderResult r = Render(*parsed.score, HF_SOUNDFONT);
    ASSERT_TRUE(r.error.empty()) << r.error;
    const Audio& a = r.audio;
    EXPECT_NEAR(static_cast<double>(a.frames()) / a.rate, seconds, 0.01);
    const Levels whole = Measure(a);
    EXPECT_NEAR(whole.rmsDb, -20, 1.0);
    EXPECT_LT(whole.peakDb, -1.0) << "no sample near full scale";
    // Never silent for long: every four seconds hold music.
    const size_t window = static_cast<size_t>(4 * a.rate);
    for (size_t at = 0; at + window <= a.frames(); at += window)
      EXPECT_GT(Measure(a, at, window).rmsDb, -36) << "quiet at " << at / a.rate << " s";
    // Coming round: the step from the last sample to the first is no bigger
    // than the steps the music itself makes.
    for (const std::vector<float>* ch : {&a.left, &a.right}) {
      std::vector<float> steps;
      for (size_t i = 1; i < ch->size(); ++i) steps.push_back(std::fabs((*ch)[i] - (*ch)[i - 1]));
      std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
      const float usual = steps[steps.size() * 999 / 1000];
      EXPECT_LE(std::fabs(ch->front() - ch->back()), usual);
    }
  }
}

// Without folding what sounds past the end onto the start, the seam of a
// piece whose last chord rings on jumps: the fold is what makes it loop.
TEST(Music, TheRingingEndIsLaidOverTheStart) {
  auto parsed = ParseScore("tempo 120\nbars 2\ninstrument pad program 89 reverb 100\npad 1: r:7 C4+E4+G4:1\n");
  ASSERT_TRUE(parsed.score) << parsed.error;
  RenderOptions o;
  o.normalize = false;
  RenderResult folded = Render(*parsed.score, HF_SOUNDFONT, o);
  ASSERT_TRUE(folded.error.empty()) << folded.error;
  // The chord's release and reverb are heard at the loop's start ...
  EXPECT_GT(Measure(folded.audio, 0, 2205).rmsDb, -70);
  // ... where an excerpt, which does not fold, is silent.
  o.onlySeconds = 1;
  RenderResult plain = Render(*parsed.score, HF_SOUNDFONT, o);
  ASSERT_TRUE(plain.error.empty()) << plain.error;
  EXPECT_LT(Measure(plain.audio, 0, 2205).rmsDb, -90);
}

TEST(Music, AMissingSoundFontIsAClearError) {
  auto parsed = ParseScore(std::string(kHead) + "lead 1: C4:1\n");
  ASSERT_TRUE(parsed.score);
  RenderResult r = Render(*parsed.score, "/no/such/font.sf2");
  EXPECT_EQ(r.error, "the sound font /no/such/font.sf2 could not be loaded");
  EXPECT_EQ(r.audio.frames(), 0u);
}

TEST(Music, TheBuildRenderedEveryScore) {
  for (const fs::path& score : Scores()) {
    const fs::path ogg = fs::path(HF_MUSIC_DIR) / (score.stem().string() + ".ogg");
    ASSERT_TRUE(fs::is_regular_file(ogg)) << ogg;
    // Ogg Vorbis, and of a size that holds a minute or more of music.
    std::ifstream in(ogg, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "OggS") << ogg;
    EXPECT_GT(fs::file_size(ogg), 400'000u) << ogg;
  }
}

TEST(Music, FilesAreWrittenOrTheReasonGiven) {
  Audio a;
  a.left.assign(4410, 0.25f);
  a.right.assign(4410, -0.25f);
  EXPECT_EQ(WriteOgg("/no/such/folder/x.ogg", a, "x"), "cannot write /no/such/folder/x.ogg");
  EXPECT_EQ(WriteWav("/no/such/folder/x.wav", a), "cannot write /no/such/folder/x.wav");
  const fs::path wav = fs::temp_directory_path() / "hf-music-test.wav";
  ASSERT_EQ(WriteWav(wav.string(), a), "");
  EXPECT_EQ(fs::file_size(wav), 44u + 4410u * 4u);
  fs::remove(wav);
}

}  // namespace
}  // namespace hf::music
