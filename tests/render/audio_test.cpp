#include "render/audio.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <unistd.h>

#include "render_fixture.hpp"
#include "test_paths.hpp"
#if __has_include("music_paths.hpp")
#include "music_paths.hpp"
#endif

namespace hf::render::testing {
namespace {

struct ClipCase {
  const char* id;
  double minSeconds, maxSeconds;
};

TEST(Audio, EveryClipIsSynthesisedAudibleAndInRange) {
  const ClipCase cases[] = {{"appear", 0.05, 0.3}, {"select", 0.03, 0.2}, {"swap", 0.08, 0.4},
                            {"solved", 0.3, 0.8},  {"win", 0.6, 1.5},    {"lost", 0.5, 1.5},
                            {"tick", 0.02, 0.1}};
  ASSERT_EQ(ClipIds().size(), std::size(cases));
  for (const ClipCase& c : cases) {
    std::vector<float> s = SynthesizeClip(c.id);
    double seconds = static_cast<double>(s.size()) / kSampleRate;
    EXPECT_GE(seconds, c.minSeconds) << c.id;
    EXPECT_LE(seconds, c.maxSeconds) << c.id;
    float peak = 0;
    double energy = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v)), energy += v * v;
    EXPECT_LE(peak, 1.0f) << c.id;
    EXPECT_GT(std::sqrt(energy / s.size()), 0.02) << c.id << " is too quiet";
    // Sounds start and end at rest, so they never click.
    EXPECT_LT(std::fabs(s.front()), 0.05f) << c.id;
    EXPECT_LT(std::fabs(s.back()), 0.05f) << c.id;
  }
  EXPECT_TRUE(SynthesizeClip("nosuch").empty());
  // The music is the rendered pieces; there is no synthesised stand-in.
  EXPECT_TRUE(SynthesizeClip("music").empty());
  EXPECT_FALSE(IsMusicClip("music"));
  EXPECT_TRUE(IsMusicClip("music:/any/piece.ogg"));
}

// A level's position along the sliders' range, played so that even steps
// sound even: p plays 10·log2(p) dB from full.
TEST(Audio, TheLevelsTravelIsPlayedOnALoudnessCurve) {
  struct Case {
    float level;
    float gain;
  };
  const Case cases[] = {
      {-80, 0},        // the bottom: silent
      {-200, 0},       // below the range
      {-70, 0.03162f}, // an eighth of the way: -30 dB
      {-60, 0.1f},     // a quarter: -20 dB
      {-40, 0.31623f}, // halfway: -10 dB (as plain decibels it was -40)
      {-20, 0.62007f}, // three quarters: -4.15 dB
      {0, 1},          // the top: full
      {6, 1},          // above the range
      {std::nanf(""), 1},  // no number: full, as the settings read it
  };
  for (const Case& c : cases) EXPECT_NEAR(LevelGain(c.level), c.gain, 1e-4) << c.level;
  // Every step up the travel is louder than the one below it.
  for (float level = -79.5f; level <= 0; level += 0.5f)
    EXPECT_GT(LevelGain(level), LevelGain(level - 0.5f)) << level;
}

struct GainCase {
  const char* clip;
  float vSes, vMus, master, volume;
  bool mute;
  float expected;
};

TEST(Audio, LoudnessFollowsSourceMasterAndTheMixerLevels) {
  const std::string piece = "music:/any/piece.ogg";
  const GainCase cases[] = {
      {"select", 0, 0, 1, 1, false, 1},           {"select", -60, 0, 1, 1, false, 0.1f},
      {"select", -40, -80, 1, 1, false, 0.31623f}, {piece.c_str(), -40, 0, 1, 1, false, 1},
      {piece.c_str(), 0, -60, 1, 0.5f, false, 0.05f}, {piece.c_str(), 0, -80, 1, 1, false, 0},
      {"swap", 0, 0, 0, 1, false, 0},            {"swap", 0, 0, 1, 1, true, 0},
      {"swap", 10, 0, 1, 1, false, 1},           {"tick", 0, 0, 0.5f, 0.5f, false, 0.25f},
  };
  for (const GainCase& c : cases) {
    engine::AudioMixer mixer;
    mixer.SetFloat("vSes", c.vSes);
    mixer.SetFloat("vMus", c.vMus);
    mixer.masterVolume = c.master;
    engine::AudioSource src;
    src.clip = c.clip;
    src.volume = c.volume;
    src.mute = c.mute;
    EXPECT_NEAR(SourceGain(src, mixer), c.expected, 1e-3) << c.clip << " vSes " << c.vSes << " vMus " << c.vMus;
  }
}

TEST_F(RenderTest, WithoutAnAudioDeviceTheGameRunsSilently) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    AudioPlayer audio;
    EXPECT_FALSE(audio.Open());
    EXPECT_FALSE(audio.Open());  // tried once
    EXPECT_EQ(log::Count(log::Level::Info, "No audio device"), 1);
    GameObject* g = e.CreateObject("done", canvas);
    auto* src = g->AddComponent<engine::AudioSource>();
    src->clip = "solved";
    src->Play();
    // Requests are taken even without a device, so they do not pile up on the source.
    audio.Update(e);
    EXPECT_FALSE(src->TakePlayRequest());  // taken
    EXPECT_FALSE(src->isPlaying());
  }
  // Later tests in this process need the dummy driver again; the player above is already destroyed
  // here.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(RenderTest, PlayRequestsStartSoundsAndUnknownClipsAreLoggedOnce) {
  AudioPlayer audio;
  if (!audio.Open()) GTEST_SKIP() << "this SDL has no dummy audio driver";
  GameObject* g = e.CreateObject("swipe", canvas);
  auto* src = g->AddComponent<engine::AudioSource>();
  src->clip = "swap";
  src->Play();
  src->Play();
  audio.Update(e);
  EXPECT_EQ(audio.startedCount(), 2);
  auto* odd = g->AddComponent<engine::AudioSource>();
  odd->clip = "trumpet";
  odd->Play();
  audio.Update(e);
  odd->Play();
  audio.Update(e);
  EXPECT_EQ(audio.startedCount(), 2);
  EXPECT_EQ(log::Count(log::Level::Info, "trumpet"), 1);
  EXPECT_FALSE(odd->isPlaying());
  // A stop request ends a looping sound at once.
  auto* looping = g->AddComponent<engine::AudioSource>();
  looping->clip = "tick";
  looping->loop = true;
  looping->Play();
  audio.Update(e);
  EXPECT_EQ(audio.startedCount(), 3);
  EXPECT_TRUE(looping->isPlaying());
  looping->Stop();
  audio.Update(e);
  EXPECT_FALSE(looping->TakeStopRequest());
  EXPECT_FALSE(looping->isPlaying());
}

// A paused source holds its channel where it is, and plays on from there
// when the pause is cleared; one started while paused starts held.
TEST_F(RenderTest, APausedSourceIsHeldAndPlaysOnWhenThePauseEnds) {
  AudioPlayer audio;
  if (!audio.Open()) GTEST_SKIP() << "this SDL has no dummy audio driver";
  auto* effect = e.CreateObject("tick", canvas)->AddComponent<engine::AudioSource>();
  effect->clip = "tick";
  effect->loop = true;
  effect->Play();
  audio.Update(e);
  ASSERT_TRUE(effect->isPlaying());
  EXPECT_FALSE(audio.held(*effect));
  effect->paused = true;
  audio.Update(e);
  EXPECT_TRUE(audio.held(*effect));
  EXPECT_TRUE(effect->isPlaying()) << "held, not ended";
  effect->paused = false;
  audio.Update(e);
  EXPECT_FALSE(audio.held(*effect));
  EXPECT_TRUE(effect->isPlaying());

  auto* late = e.CreateObject("late", canvas)->AddComponent<engine::AudioSource>();
  late->clip = "tick";
  late->loop = true;
  late->paused = true;
  late->Play();
  audio.Update(e);
  EXPECT_TRUE(audio.held(*late));
  EXPECT_FALSE(audio.held(*effect)) << "each source its own";
}

#ifdef HF_MUSIC_DIR
const std::string kMenu = std::string("music:") + HF_MUSIC_DIR + "/menu.ogg";
const std::string kPlay = std::string("music:") + HF_MUSIC_DIR + "/play.ogg";

TEST_F(RenderTest, MusicStreamsOnItsOwnChannelBesideTheEffects) {
  AudioPlayer audio;
  if (!audio.Open()) GTEST_SKIP() << "this SDL has no dummy audio driver";
  auto& mixer = engine::AudioMixer::Main();
  GameObject* g = e.CreateObject("BackgroundMusic", canvas);
  auto* music = g->AddComponent<engine::AudioSource>();
  music->clip = kMenu;
  music->loop = true;
  music->Play();
  audio.Update(e);
  EXPECT_EQ(audio.musicFile(), kMenu.substr(6));
  EXPECT_TRUE(music->isPlaying());
  EXPECT_EQ(audio.musicVolume(), 128);
  // Paused, the piece is held on its channel; cleared, it plays on.
  music->paused = true;
  audio.Update(e);
  EXPECT_TRUE(audio.held(*music));
  EXPECT_EQ(audio.musicFile(), kMenu.substr(6));
  music->paused = false;
  audio.Update(e);
  EXPECT_FALSE(audio.held(*music));
  EXPECT_TRUE(music->isPlaying());
  // An effect plays on a channel of its own and leaves the music on.
  auto* effect = e.CreateObject("swipe", canvas)->AddComponent<engine::AudioSource>();
  effect->clip = "swap";
  effect->Play();
  audio.Update(e);
  EXPECT_EQ(audio.startedCount(), 2);
  EXPECT_TRUE(effect->isPlaying());
  EXPECT_EQ(audio.musicFile(), kMenu.substr(6));

  // The music's loudness: its source, the music level and the sound switch;
  // the effects' level leaves it alone.
  struct Level {
    float volume, vMus, vSes, master;
    int expected;  // of 128
  };
  const Level levels[] = {{1, 0, -80, 1, 128}, {1, -20, 0, 1, 79}, {0.5f, -20, 0, 1, 40}, {1, -60, 0, 1, 13},
                          {1, -80, 0, 1, 0},   {1, 0, 0, 0, 0},    {0.25f, 0, 0, 1, 32}};
  for (const Level& l : levels) {
    music->volume = l.volume;
    mixer.SetFloat("vMus", l.vMus);
    mixer.SetFloat("vSes", l.vSes);
    mixer.masterVolume = l.master;
    audio.Update(e);
    EXPECT_EQ(audio.musicVolume(), l.expected) << "volume " << l.volume << " vMus " << l.vMus << " master " << l.master;
  }
  mixer.Reset();

  // A second piece takes the channel over; a stop empties it.
  auto* next = g->AddComponent<engine::AudioSource>();
  next->clip = kPlay;
  next->loop = true;
  next->Play();
  audio.Update(e);
  EXPECT_EQ(audio.musicFile(), kPlay.substr(6));
  EXPECT_FALSE(music->isPlaying());
  EXPECT_TRUE(next->isPlaying());
  next->Stop();
  audio.Update(e);
  EXPECT_EQ(audio.musicFile(), "");
  EXPECT_FALSE(next->isPlaying());

  // Its object gone, the music stops too.
  next->Play();
  audio.Update(e);
  ASSERT_EQ(audio.musicFile(), kPlay.substr(6));
  e.Destroy(g);
  e.Advance(0.05);
  audio.Update(e);
  EXPECT_EQ(audio.musicFile(), "");
}

TEST_F(RenderTest, AMusicFileThatCannotBePlayedIsToldOnceAndPlaysNothing) {
  AudioPlayer audio;
  if (!audio.Open()) GTEST_SKIP() << "this SDL has no dummy audio driver";
  auto* src = e.CreateObject("BackgroundMusic", canvas)->AddComponent<engine::AudioSource>();
  src->clip = "music:/no/such/piece.ogg";
  src->loop = true;
  for (int i = 0; i < 2; ++i) {
    src->Play();
    audio.Update(e);
    EXPECT_FALSE(src->isPlaying());
  }
  EXPECT_EQ(audio.musicFile(), "");
  EXPECT_EQ(log::Count(log::Level::Warning, "Cannot play the music /no/such/piece.ogg"), 1);
}

// What the sound card would be given, recorded: SDL's disk driver writes the
// mixed output to a file (as fast as it is mixed, not in real time).
std::vector<int16_t> Record(engine::Engine& e, GameObject* canvas, const std::string& clip, float vMus, float master,
                            const std::filesystem::path& file, bool* opened) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  std::filesystem::remove(file);
  auto& mixer = engine::AudioMixer::Main();
  mixer.SetFloat("vMus", vMus);
  mixer.masterVolume = master;
  GameObject* g = e.CreateObject("BackgroundMusic", canvas);
  auto* src = g->AddComponent<engine::AudioSource>();
  src->clip = clip;
  src->loop = true;
  {
    AudioPlayer audio;
    *opened = audio.Open();
    if (*opened) {
      src->Play();
      audio.Update(e);
      // Until the mixer has written some seconds after the music started
      // (it writes silence before); bounded, should the driver stall.
      const auto enough = static_cast<std::uintmax_t>(kSampleRate) * 4 * 12;
      for (int i = 0; i < 2000; ++i) {
        std::error_code ec;
        if (std::filesystem::file_size(file, ec) > enough && !ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  e.Destroy(g);
  mixer.Reset();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::ifstream in(file, std::ios::binary);
  std::vector<int16_t> pcm;
  int16_t v;
  while (in.read(reinterpret_cast<char*>(&v), 2)) pcm.push_back(v);
  std::filesystem::remove(file);
  return pcm;
}

// RMS and peak in dBFS of three seconds of stereo from the first sound on.
std::pair<double, double> HeardLevel(const std::vector<int16_t>& pcm) {
  size_t start = 0;
  while (start < pcm.size() && std::abs(pcm[start]) < 4) ++start;
  const size_t end = std::min(pcm.size(), start + static_cast<size_t>(kSampleRate) * 2 * 3);
  double sum = 0, peak = 0;
  for (size_t i = start; i < end; ++i) {
    sum += static_cast<double>(pcm[i]) * pcm[i];
    peak = std::max(peak, std::fabs(static_cast<double>(pcm[i])));
  }
  if (end <= start) return {-200, -200};
  return {20 * std::log10(std::sqrt(sum / static_cast<double>(end - start)) / 32768 + 1e-10),
          20 * std::log10(peak / 32768 + 1e-10)};
}

TEST_F(RenderTest, TheMusicIsHeardAtItsLevelUnderTheMusicLevelAndTheSwitch) {
  const std::filesystem::path file = std::filesystem::path(HF_RENDER_TEST_OUT) / ("music-heard-" + std::to_string(getpid()) + ".raw");
  std::filesystem::create_directories(file.parent_path());
  bool opened = false;
  const auto full = HeardLevel(Record(e, canvas, kMenu, 0, 1, file, &opened));
  if (!opened) GTEST_SKIP() << "this SDL has no disk audio driver";
  EXPECT_GT(full.first, -26) << "heard, at the level it was made";
  EXPECT_LT(full.first, -14);
  EXPECT_LT(full.second, -1) << "not clipping";
  RecordProperty("heard_rms_dbfs", std::to_string(full.first));
  RecordProperty("heard_peak_dbfs", std::to_string(full.second));
  std::cout << "the menu piece as heard: RMS " << full.first << " dBFS, peak " << full.second << " dBFS\n";
  const auto lower = HeardLevel(Record(e, canvas, kMenu, -60, 1, file, &opened));
  EXPECT_NEAR(lower.first, full.first - 20, 1.0) << "the music level a quarter of the way up: 20 dB down";
  const auto off = HeardLevel(Record(e, canvas, kMenu, 0, 0, file, &opened));
  EXPECT_LE(off.first, -200) << "the sound switch off: nothing is heard";
}
#endif

}  // namespace
}  // namespace hf::render::testing
