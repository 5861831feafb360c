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
                            {"tick", 0.02, 0.1},   {"music", 7.9, 8.1}};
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
}

struct GainCase {
  const char* clip;
  float vSes, vMus, master, volume;
  bool mute;
  float expected;
};

TEST(Audio, LoudnessFollowsSourceMasterAndTheMixerDecibels) {
  const GainCase cases[] = {
      {"select", 0, 0, 1, 1, false, 1},           {"select", -20, 0, 1, 1, false, 0.1f},
      {"select", -6.0206f, -80, 1, 1, false, 0.5f}, {"music", -6.0206f, 0, 1, 1, false, 1},
      {"music", 0, -20, 1, 0.5f, false, 0.05f},  {"music", 0, -80, 1, 1, false, 0},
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
    audio.Update(e);
    EXPECT_FALSE(src->TakePlayRequest());  // taken
    EXPECT_FALSE(src->isPlaying());
  }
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
  // A stop request ends the looping music at once.
  auto* music = g->AddComponent<engine::AudioSource>();
  music->clip = "music";
  music->loop = true;
  music->Play();
  audio.Update(e);
  EXPECT_EQ(audio.startedCount(), 3);
  EXPECT_TRUE(music->isPlaying());
  music->Stop();
  audio.Update(e);
  EXPECT_FALSE(music->TakeStopRequest());
  EXPECT_FALSE(music->isPlaying());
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
  const Level levels[] = {{1, 0, -80, 1, 128}, {1, -20, 0, 1, 13}, {0.5f, -20, 0, 1, 6},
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
  const auto lower = HeardLevel(Record(e, canvas, kMenu, -20, 1, file, &opened));
  EXPECT_NEAR(lower.first, full.first - 20, 1.0) << "the music level, in decibels";
  const auto off = HeardLevel(Record(e, canvas, kMenu, 0, 0, file, &opened));
  EXPECT_LE(off.first, -200) << "the sound switch off: nothing is heard";
}
#endif

}  // namespace
}  // namespace hf::render::testing
