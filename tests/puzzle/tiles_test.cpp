// The scramble, the tiles, their layout and the taps.
#include <algorithm>
#include <cmath>
#include <map>

#include "puzzle/word.hpp"
#include "puzzle_fixture.hpp"

namespace hf::testing {
namespace {

using puzzle::Characters;

// A bank text with one entry per word, the rest of the keys filled in.
std::string BankOf(const std::vector<std::string>& ws) {
  // Words go into the JSON unescaped, so a word must not hold a quote or a backslash. Entry i gets
  // the meaning "m" plus its index.
  std::string t = "{\"data\": [";
  for (size_t i = 0; i < ws.size(); ++i)
    t += std::string(i ? "," : "") + "{\"kelime\": \"" + ws[i] + "\", \"kategori\": \"K\", \"tr\": \"m" +
         std::to_string(i) + "\"}";
  return t + "]}";
}

// Gives n letters from a onwards, starting again after z. Up to 26 they all differ, so the layout
// tests, which stop at 16, have no two equal tiles.
std::string OfLength(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// The scramble is random, so one good draw proves little and each word is drawn many times. The
// list mixes in repeated letters, a space and a letter outside ASCII.
TEST_F(PuzzleTest, ScrambleNeverShowsTheWordAndKeepsItsLetters) {
  for (std::string w : {"abc", "aba", "door", "rabbit", "hello world", "abab", "bab", "Zürich", "mississippi"}) {
    const std::u16string chars = *Characters(w);
    std::u16string sorted = chars;
    std::sort(sorted.begin(), sorted.end());
    int lastStays = 0;
    // With a true share of 0.25, 4000 draws have a standard error of about 0.007. The tolerance of
    // 0.03 is over four of these, so a chance failure is rare.
    const int draws = 4000;
    for (int i = 0; i < draws; ++i) {
      const std::u16string s = puzzle::Scramble(chars);
      ASSERT_NE(s, chars) << w;
      std::u16string t = s;
      std::sort(t.begin(), t.end());
      ASSERT_EQ(t, sorted) << w;
      lastStays += s.back() == chars.back() ? 1 : 0;
    }
    // The last letter stays last only when the second pass leaves the row alone.
    EXPECT_NEAR(static_cast<double>(lastStays) / draws, 0.25, 0.03) << w;
  }
}

// Looks at the first pass alone, through a Word built anew in each round. The last letter is held,
// so abcd leaves 3! = 6 orders of its front, less the original: 5, each due in a fifth of the
// draws.
TEST_F(PuzzleTest, FirstPassKeepsTheLastLetterAndMixesTheRest) {
  const std::u16string chars = u"abcd";
  std::map<std::u16string, int> seen;
  for (int i = 0; i < 5000; ++i) {
    Word w{"abcd", "", ""};
    const std::u16string s = w.GetString();
    ASSERT_EQ(s.back(), u'd');
    ASSERT_NE(s, chars);
    ++seen[s];
  }
  EXPECT_EQ(seen.size(), 5u) << "every other order of a, b, c";
  for (auto& [s, n] : seen) EXPECT_NEAR(n / 5000.0, 0.2, 0.03);
}

// The first pass holds the last letter, so a word can change only if the letters before it include
// two different ones. In aab the front is aa, which has a single order; in aba the front ab can
// become ba, giving baa. Redrawing until the text differs would never end for the first group.
TEST_F(PuzzleTest, UnscramblableWordsComeBackUnchangedInsteadOfLooping) {
  for (std::u16string w : {u"", u"a", u"ab", u"aab", u"aaaa", u"  x"}) {
    EXPECT_TRUE(puzzle::CannotScramble(w).has_value());
    EXPECT_EQ(puzzle::FirstPass(w), w);
  }
  EXPECT_FALSE(puzzle::CannotScramble(u"aba").has_value());
  EXPECT_FALSE(puzzle::CannotScramble(u"a b").has_value());
}

TEST_F(PuzzleTest, ShowScrambleMakesOneTileFromTheTemplatePerCharacter) {
  ws->quizType = QuizType::Level;
  ws->SoruDB = QuestionFile::Parse("t", BankOf({"hello world"}));
  ws->ShowScramble(0);
  ASSERT_EQ(ws->charObjects.size(), 11u);
  EXPECT_EQ(ws->container->children().size(), 11u);
  std::u16string row = ws->Row();
  EXPECT_NE(row, u"hello world");
  EXPECT_EQ(std::count(row.begin(), row.end(), u' '), 1) << "a space is a tile too";
  for (size_t i = 0; i < ws->charObjects.size(); ++i) {
    CharObject* t = ws->charObjects[i].get();
    EXPECT_TRUE(t->gameObject()->activeInHierarchy());
    EXPECT_EQ(t->gameObject()->parent(), ws->container.get());
    EXPECT_EQ(t->text->text, puzzle::ToUtf8(t->character));
    EXPECT_NE(t->text->gameObject(), ws->tileTemplate->gameObject()->Find("Text"));
    EXPECT_EQ(t->image->sprite, "tile");
    EXPECT_FALSE(t->isSelected);
  }
  EXPECT_FALSE(ws->tileTemplate->gameObject()->activeSelf()) << "the template stays hidden";
  EXPECT_EQ(ws->dagil->playCount, 1);
  EXPECT_TRUE(ws->updt);
  EXPECT_EQ(ws->RunningRoutines(), 1) << "the question's countdown";

  // The next question's tiles replace these.
  ws->SoruDB = QuestionFile::Parse("t", BankOf({"abc", "tiger"}));
  ws->ShowScramble(1);
  eng->Frame(1.0 / 60);
  EXPECT_EQ(ws->charObjects.size(), 5u);
  EXPECT_EQ(ws->container->children().size(), 5u);
  EXPECT_EQ(ws->RunningRoutines(), 1) << "one countdown at a time";
}

// One row length and its expected layout: b is the factor on the tile spacing, w and h are the
// frame's size, and scale is the container's. Both y values are -35, so they are not listed.
struct RowCase {
  size_t n;
  float b, containerX, frameX, w, h, scale;
};

class Layout : public PuzzleTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(Layout, RowOfTheTable) {
  const RowCase c = GetParam();
  ws->SoruDB = QuestionFile::Parse("t", BankOf({OfLength(c.n)}));
  ws->ShowScramble(0);
  ws->RepositionObject();
  EXPECT_FLOAT_EQ(ws->b, c.b);
  EXPECT_EQ(ws->container->rect.position, (engine::Vec3{c.containerX, -35, 0}));
  EXPECT_EQ(ws->bgRect->rect.position, (engine::Vec3{c.frameX, -35, 0}));
  EXPECT_EQ(ws->bgRect->rect.sizeDelta, (engine::Vec2{c.w, c.h}));
  EXPECT_EQ(ws->container->rect.localScale, (engine::Vec3{c.scale, c.scale, 1}));
  // After a second the tiles stand at their targets.
  eng->Advance(3);
  // m is the tile that stands at x 0. The integer division picks the left one of the middle pair
  // when the count is even: 4 tiles give m = 1 and, with b = 1, targets of -200, 0, 200 and 400.
  const int m = static_cast<int>((c.n - 1) / 2);
  for (size_t i = 0; i < c.n; ++i) {
    // 200 apart in the row, times the row's factor.
    EXPECT_NEAR(ws->charObjects[i]->gameObject()->rect.position.x, (static_cast<int>(i) - m) * 200 * c.b, 0.01);
    EXPECT_EQ(ws->charObjects[i]->index, static_cast<int>(i));
  }
}

// Lengths 12 and 15 expect the same numbers, so one layout serves both. The length also forms the
// test's name, which must be unique, so a length can be listed only once.
INSTANTIATE_TEST_SUITE_P(Rows, Layout,
                         ::testing::Values(RowCase{4, 1, -100, -25, 105, 105, 1}, RowCase{5, 1, 0, 0, 120, 140, 1},
                                           RowCase{6, 1, -100, -24, 130, 160, 1},
                                           RowCase{7, 0.95f, 0, 0, 125, 175, 0.9f},
                                           RowCase{8, 0.95f, -75, -18, 115, 165, 0.75f},
                                           RowCase{9, 0.92f, 0, 0, 110, 180, 0.7f},
                                           RowCase{10, 0.92f, -62, -12, 103, 180, 0.65f},
                                           RowCase{11, 0.9f, 0, 0, 100, 190, 0.6f},
                                           RowCase{12, 0.9f, -50, -8, 91, 190, 0.55f},
                                           RowCase{15, 0.9f, -50, -8, 91, 190, 0.55f}),
                         [](const auto& info) { return "n" + std::to_string(info.param.n); });

// The tiles fit the layout: 140 wide, so a solved row (150 apart) never
// overlaps; the frame is centred on the row and holds every tile, and the
// solved highlight stands centred behind the solved row, at every length.
TEST_F(PuzzleTest, TilesFitTheirFrameAndTheSolvedRowItsHighlight) {
  EXPECT_FLOAT_EQ(ws->tileTemplate->gameObject()->rect.sizeDelta.x, 140);
  for (size_t n = 4; n <= 12; ++n) {
    SCOPED_TRACE(n);
    ws->SoruDB = QuestionFile::Parse("t", BankOf({OfLength(n)}));
    ws->timeLimit = 60;
    ws->ShowScramble(0);
    eng->Advance(3);  // the tiles stand at their targets, the frame follows
    const float scale = ws->container->rect.localScale.x;
    const float cx = ws->container->rect.position.x;
    float lo = 1e9f, hi = -1e9f;
    for (auto& t : ws->charObjects) {
      // Tile positions are in the container's own units, so they are scaled before its x is added.
      // For 8 tiles the last stands at 760: -75 + 760 x 0.75 = 495, with its right edge 70 x 0.75
      // = 52.5 further on.
      const float x = cx + t->gameObject()->rect.position.x * scale;
      lo = std::min(lo, x - 70 * scale);
      hi = std::max(hi, x + 70 * scale);
    }
    engine::GameObject* frame = ws->bgRect->Find("frame");
    ASSERT_NE(frame, nullptr);
    const float fx = ws->bgRect->rect.position.x + frame->rect.position.x;
    const float fw = frame->rect.sizeDelta.x;
    EXPECT_NEAR(fx, (lo + hi) / 2, 0.5f) << "the frame is centred on the tiles";
    EXPECT_LE(fx - fw / 2, lo) << "the first tile is inside the frame";
    EXPECT_GE(fx + fw / 2, hi) << "the last tile is inside the frame";

    // SolvingPairs is called once, before the first tap, so its pairs must still be right as the
    // swaps change the row.
    for (auto p : SolvingPairs()) TapPair(p);
    eng->Advance(1.3);  // the check, then the solved placement
    ASSERT_FALSE(ws->updt) << "solved placement";
    lo = 1e9f, hi = -1e9f;
    float previous = -1e9f;
    for (auto& t : ws->charObjects) {
      const float x = cx + t->gameObject()->rect.position.x * scale;
      // Solved tiles are 150 apart and 140 wide, both scaled. The far-left start of previous lets
      // the first tile pass.
      EXPECT_GE(x - previous, 140 * scale) << "solved tiles do not overlap";
      previous = x;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    EXPECT_NEAR(ws->bg->rect.position.x, (lo + hi) / 2, 0.5f) << "the solved row is centred in its highlight";
  }
}

TEST_F(PuzzleTest, FourTilesWithSpace200StandAtTheirTargets) {
  ws->space = 200;
  ws->SoruDB = QuestionFile::Parse("t", BankOf({"door"}));
  ws->ShowScramble(0);
  eng->Advance(3);
  std::vector<float> xs;
  for (auto& t : ws->charObjects) xs.push_back(t->gameObject()->rect.position.x);
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_NEAR(xs[0], -200, 0.01);
  EXPECT_NEAR(xs[1], 0, 0.01);
  EXPECT_NEAR(xs[2], 200, 0.01);
  EXPECT_NEAR(xs[3], 400, 0.01);
  EXPECT_FLOAT_EQ(ws->container->rect.position.x, -100);
}

// Lengths outside the table change b alone. The row of 8 goes first to leave known values behind:
// container and frame must keep them, while b returns from 0.95 to 1.
TEST_F(PuzzleTest, ThreeAndSixteenLettersKeepThePreviousLayout) {
  for (size_t n : {3u, 16u}) {
    ws->SoruDB = QuestionFile::Parse("t", BankOf({OfLength(8), OfLength(n)}));
    ws->ShowScramble(0);
    ws->RepositionObject();
    ASSERT_FLOAT_EQ(ws->b, 0.95f);
    ws->ShowScramble(1);
    ws->RepositionObject();
    EXPECT_FLOAT_EQ(ws->b, 1) << n;
    EXPECT_EQ(ws->container->rect.position, (engine::Vec3{-75, -35, 0})) << n;
    EXPECT_EQ(ws->container->rect.localScale, (engine::Vec3{0.75f, 0.75f, 1})) << n;
    EXPECT_EQ(ws->bgRect->rect.position, (engine::Vec3{-18, -35, 0})) << n;
    EXPECT_EQ(ws->bgRect->rect.sizeDelta, (engine::Vec2{115, 165})) << n;
    eng->Advance(3);
    const int m = static_cast<int>((n - 1) / 2);
    EXPECT_NEAR(ws->charObjects[0]->gameObject()->rect.position.x, -m * ws->space, 0.01) << "b is 1";
  }
}

// Placing the tiles by hand gives the glide a known start. Tile 3 has its target at 400, so half
// the way is 200. The second frame alone would give t = 5 x 0.5 = 2.5, and without the limit the
// tile would fly past its target.
TEST_F(PuzzleTest, GlideMovesTheFractionOfTheFrameAndIsLimited) {
  ws->space = 200;
  ws->SoruDB = QuestionFile::Parse("t", BankOf({"door"}));
  ws->ShowScramble(0);
  for (auto& t : ws->charObjects) t->gameObject()->rect.position = {0, 50, 0};
  eng->Frame(0.1);  // t = 5 x 0.1 = half the way
  EXPECT_NEAR(ws->charObjects[3]->gameObject()->rect.position.x, 200, 1e-3);
  EXPECT_NEAR(ws->charObjects[3]->gameObject()->rect.position.y, 25, 1e-3);
  eng->Frame(0.5);  // t limited to 1: there
  EXPECT_NEAR(ws->charObjects[3]->gameObject()->rect.position.x, 400, 1e-3);
  EXPECT_NEAR(ws->charObjects[0]->gameObject()->rect.position.y, 0, 1e-3);
  for (auto& t : ws->charObjects) {
    EXPECT_FALSE(t->GetComponent<engine::Outline>()->enabled);
    EXPECT_TRUE(t->GetComponent<engine::Shadow>()->enabled);
  }
}

// Each frame covers 5 times its duration of the way still left, so the result varies a little with
// the frame rate. At 30 fps nine frames leave (5/6)^9 = 0.194 of the way, against e^-1.5 = 0.223;
// the difference of 0.029 is inside the tolerance of 0.04.
TEST_F(PuzzleTest, GlideCoversTheSameGroundAtAnyFrameRate) {
  std::vector<float> at;
  for (double fps : {30.0, 60.0, 144.0}) {
    ws->SoruDB = QuestionFile::Parse("t", BankOf({"door"}));
    ws->ShowScramble(0);
    for (auto& t : ws->charObjects) t->gameObject()->rect.position = {0, 0, 0};
    eng->Advance(0.3, fps);
    at.push_back(ws->charObjects[3]->gameObject()->rect.position.x);
  }
  // Roughly 1 - e^-1.5 of the way (400) after 0.3 s whatever the frame rate.
  for (float x : at) EXPECT_NEAR(x, 400 * (1 - std::exp(-1.5)), 400 * 0.04);
}

TEST_F(PuzzleTest, SolvedPlacementSpacesTilesBy150) {
  ws->space = 123;
  ws->quizType = QuizType::Marathon;
  ws->timeLimit = 30;
  ws->SoruDB = QuestionFile::Parse("t", BankOf({"cabbage"}));
  ws->ShowScramble(0);
  eng->Advance(0.5);
  ws->Rep2();
  EXPECT_FALSE(ws->updt);
  EXPECT_TRUE(ws->bg->activeSelf());
  EXPECT_EQ(ws->done->playCount, 1);
  for (size_t i = 0; i < 7; ++i) {
    auto* g = ws->charObjects[i]->gameObject();
    EXPECT_FLOAT_EQ(g->rect.position.x, (static_cast<float>(i) - 3) * 150);
    EXPECT_FLOAT_EQ(g->rect.position.y, 0);
    EXPECT_FALSE(g->GetComponent<engine::Shadow>()->enabled);
  }
  eng->Advance(0.5);
  EXPECT_FLOAT_EQ(ws->charObjects[0]->gameObject()->rect.position.x, -450) << "the layout no longer moves them";
}

TEST_F(PuzzleTest, TappingATileTwiceSelectsAndDeselectsIt) {
  ws->SoruDB = QuestionFile::Parse("t", BankOf({"rabbit"}));
  ws->ShowScramble(0);
  const std::u16string before = ws->Row();
  Tap(2);
  EXPECT_TRUE(ws->charObjects[2]->isSelected);
  EXPECT_EQ(ws->charObjects[2]->image->sprite, "tile/selected");
  EXPECT_EQ(ws->firstSelected.get(), ws->charObjects[2].get());
  Tap(2);
  EXPECT_FALSE(ws->charObjects[2]->isSelected);
  EXPECT_EQ(ws->charObjects[2]->image->sprite, "tile");
  EXPECT_FALSE(ws->firstSelected);
  EXPECT_EQ(ws->Row(), before);
  EXPECT_EQ(ws->click->playCount, 1);
  EXPECT_EQ(ws->swipe->playCount, 0);
  // Half a second is longer than a check waits, so an empty wordx means none was started.
  eng->Advance(0.5);
  EXPECT_EQ(ws->wordx, "") << "no check ran";
}

TEST_F(PuzzleTest, TappingTwoTilesSwapsThemAndStartsOneCheck) {
  ws->timeLimit = 50;
  ws->SoruDB = QuestionFile::Parse("t", BankOf({"rabbit"}));
  ws->ShowScramble(0);
  std::u16string row = ws->Row();
  // The pointers are taken before the taps because the swap moves the tile objects themselves
  // between the slots of charObjects.
  CharObject* a = ws->charObjects[0].get();
  CharObject* c = ws->charObjects[4].get();
  Tap(0);
  Tap(4);
  std::swap(row[0], row[4]);
  EXPECT_EQ(ws->Row(), row);
  EXPECT_EQ(ws->charObjects[4].get(), a);
  EXPECT_EQ(ws->charObjects[0].get(), c);
  EXPECT_EQ(a->index, 4);
  EXPECT_EQ(c->index, 0);
  EXPECT_FALSE(a->isSelected);
  EXPECT_FALSE(c->isSelected);
  EXPECT_EQ(a->image->sprite, "tile");
  EXPECT_EQ(c->image->sprite, "tile");
  EXPECT_FALSE(ws->firstSelected);
  EXPECT_EQ(ws->click->playCount, 1);
  EXPECT_EQ(ws->swipe->playCount, 1);
  // Swapped tiles are drawn on top, the one now at indexB last.
  const auto& kids = ws->container->children();
  EXPECT_EQ(kids.back(), a->gameObject());
  EXPECT_EQ(kids[kids.size() - 2], c->gameObject());
  EXPECT_EQ(ws->RunningRoutines(), 2) << "the countdown and one check";
  eng->Advance(0.15);
  EXPECT_EQ(ws->wordx, "");
  eng->Advance(0.1);
  EXPECT_EQ(ws->wordx, puzzle::ToUtf8(row));
}

TEST_F(PuzzleTest, ANewerCheckReplacesOneStillWaiting) {
  ws->timeLimit = 50;
  ws->SoruDB = QuestionFile::Parse("t", BankOf({"rabbit"}));
  ws->ShowScramble(0);
  Tap(0);
  Tap(1);
  eng->Advance(0.1);
  // This swap comes 0.1 s after the first. At 0.25 s the first check would be due, but the newer
  // one is only 0.15 s old, so wordx stays empty; at 0.35 s the newer one has run and read the row
  // with both swaps.
  Tap(2);
  Tap(3);
  EXPECT_EQ(ws->RunningRoutines(), 2) << "still one check";
  eng->Advance(0.15);  // the first check would have run by now
  EXPECT_EQ(ws->wordx, "");
  eng->Advance(0.1);
  EXPECT_EQ(ws->wordx, puzzle::ToUtf8(ws->Row()));
}

}  // namespace
}  // namespace hf::testing

namespace hf::testing {
namespace {

// Scripts and people reach every screen object by the name of its field.
TEST_F(PuzzleTest, EveryScreenObjectBearsTheNameOfItsField) {
  // Fields that hold a component give their object through gameObject(), the others through get().
  // The last entry is the exception to the naming: the field is anim, the object QuizPanel.
  const std::vector<std::pair<std::string, const engine::GameObject*>> fields = {
      {"kategorii", ws->kategorii->gameObject()}, {"kat2", ws->kat2->gameObject()},
      {"katGO", ws->katGO.get()},                 {"katJoker", ws->katJoker->gameObject()},
      {"katDuelP", ws->katDuelP->gameObject()},   {"anlamJoker", ws->anlamJoker->gameObject()},
      {"katDuelP1", ws->katDuelP1->gameObject()}, {"pasJoker", ws->pasJoker->gameObject()},
      {"süreText", ws->süreText->gameObject()},   {"bg", ws->bg.get()},
      {"cont", ws->cont.get()},                   {"cont2", ws->cont2.get()},
      {"tileTemplate", ws->tileTemplate->gameObject()},
      {"container", ws->container.get()},         {"bgRect", ws->bgRect.get()},
      {"dagil", ws->dagil->gameObject()},         {"click", ws->click->gameObject()},
      {"swipe", ws->swipe->gameObject()},         {"done", ws->done->gameObject()},
      {"QuizPanel", ws->anim->gameObject()}};
  for (auto& [name, obj] : fields) {
    ASSERT_NE(obj, nullptr) << name;
    EXPECT_EQ(obj->name, name);
    EXPECT_EQ(eng->FindIncludingInactive(name), obj) << name << " is the only object of that name";
  }
  // A wrong count must stop the test here, because the loop below indexes both lists.
  ASSERT_EQ(ws->besliIcons.size(), 5u);
  ASSERT_EQ(ws->onluIcons.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    if (i < 5) {
      EXPECT_EQ(ws->besliIcons[i]->name, "besliIcons[" + std::to_string(i) + "]");
    }
    EXPECT_EQ(ws->onluIcons[i]->name, "onluIcons[" + std::to_string(i) + "]");
  }
  // These clip names must be ids that SynthesizeClip knows, or the sounds cannot be played.
  EXPECT_EQ(ws->dagil->clip, "appear");
  EXPECT_EQ(ws->click->clip, "select");
  EXPECT_EQ(ws->swipe->clip, "swap");
  EXPECT_EQ(ws->done->clip, "solved");
  EXPECT_EQ(WordScramble::main.get(), ws);
}

// A script sets the mode by its number: the four modes' numbers are taken,
// any other is refused with one error line and the mode stays as it was.
TEST_F(PuzzleTest, SetQuizTypeTakesTheFourModesAndRefusesAnyOtherNumber) {
  struct Case {
    const char* arg;
    QuizType after;  // starting from Marathon
    bool refused;
  };
  const Case cases[] = {{"1", QuizType::Level, false},     {"2", QuizType::Marathon, false},
                        {"3", QuizType::Duel, false},      {"4", QuizType::Review, false},
                        {"0", QuizType::Marathon, true},   {"5", QuizType::Marathon, true},
                        {"-3", QuizType::Marathon, true},  {"duel", QuizType::Marathon, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    ws->quizType = QuizType::Marathon;
    log::Clear();
    ASSERT_TRUE(ws->RunOperation("SetQuizType", {c.arg}));
    EXPECT_EQ(static_cast<int>(ws->quizType), static_cast<int>(c.after));
    EXPECT_EQ(log::Contains(log::Level::Error, "SetQuizType needs 1 (level), 2 (marathon), 3 (duel) or 4 (review)"),
              c.refused);
  }
}

}  // namespace
}  // namespace hf::testing
