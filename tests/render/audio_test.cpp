/*
 * Checks the sounds from synthesis to playback. SynthesizeClip makes the samples of a clip id,
 * SourceGain works out how loud a source is, and AudioPlayer starts and stops sounds. Play and
 * Stop on a source leave requests, which the player takes in its next Update, so the tests call
 * Update before they look at the result. The player tests choose SDL's audio driver through an
 * environment variable that the whole process shares.
 */
#include "render/audio.hpp"

#include <cmath>

#include "render_fixture.hpp"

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
  // A clip added to the synthesizer needs a row here, or this count fails.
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
    // The root of the mean square measures loudness over the whole clip, so one short peak in near
    // silence does not pass.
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

// Gain is volume x master x 10^(dB / 20), at most 1: -20 dB gives 0.1, and music at -20 dB with
// volume 0.5 gives 0.05. Music follows vMus and the other clips vSes. At +10 dB the factor would
// be 3.16, so that row shows the limit.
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
  // Two requests before one Update must start two sounds, not merge into one.
  src->Play();
  src->Play();
  audio.Update(e);
  EXPECT_EQ(audio.startedCount(), 2);
  auto* odd = g->AddComponent<engine::AudioSource>();
  odd->clip = "trumpet";
  odd->Play();
  audio.Update(e);
  // Playing the unknown clip again shows that it starts nothing and adds no second log line.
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

}  // namespace
}  // namespace hf::render::testing
