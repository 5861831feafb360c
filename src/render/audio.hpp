#pragma once
// Sound: every clip is synthesised at start (no audio files) and played
// through SDL_mixer for the scene's AudioSources. The mixer library is
// loaded when the sound is opened (a window), never by a run without one; when
// it is not installed the game runs silent and says why in the log.
//
//   clip     sound                                   played for
//   -------  --------------------------------------  ----------------------
//   appear   soft rising blip                        tiles appear
//   select   short bright click                      first tile selected
//   swap     quick swoosh                            two tiles swap
//   solved   rising major arpeggio                   word solved
//   win      short fanfare                           duel won
//   lost     falling minor phrase                    duel lost
//   tick     wood-block tick                         countdowns
//
// A clip "music:FILE" streams the Ogg Vorbis FILE on the mixer's music
// channel (one piece at a time; a new one replaces the last), looping when
// the source loops. The background music's pieces play this way, beside the
// sound effects, which keep their own channels.
//
// Loudness: source volume × the listener's master volume × the gain of the
// mixer's level (LevelGain): "vMus" for music, "vSes" for every other clip.
// A source that is paused holds its channel where it is. No audio device is
// not an error: the game runs silent.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hf::engine {
class Engine;
class AudioSource;
class AudioMixer;
}  // namespace hf::engine

namespace hf::render {

inline constexpr int kSampleRate = 44100;
inline constexpr std::string_view kMusicPrefix = "music:";
// "music:FILE": under the music level.
bool IsMusicClip(std::string_view clip);

// 0..1: what a mixer level (the settings' slider, AudioMixer::kSilentLevel
// .. kFullLevel) plays at. Even steps of the slider sound like even steps:
// the position p of the level along the range plays 10·log2(p) dB from full
// (loudness halves every 10 dB), so halfway is -10 dB and a quarter -20 dB,
// where the range read as plain decibels would leave most of the travel
// nearly silent. Silent at the bottom, full at the top and beyond.
float LevelGain(float level);

// Mono samples in -1..1 at kSampleRate; empty for an unknown clip.
std::vector<float> SynthesizeClip(std::string_view id);
const std::vector<std::string>& ClipIds();

// 0..1: what a source plays at now.
float SourceGain(const engine::AudioSource& source, const engine::AudioMixer& mixer);

class AudioPlayer {
 public:
  AudioPlayer();
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Opens the device and synthesises the clips; false (logged once, at
  // information level) when there is no device. Safe to call once only.
  bool Open();
  bool isOpen() const;
  // Takes the sources' play and stop requests, keeps volumes current and
  // marks finished sounds. Without a device the requests are still taken and
  // the sources marked finished, so nothing piles up.
  void Update(engine::Engine& engine);
  // Sounds started since Open (for tests).
  int startedCount() const;
  // The file on the music channel now (empty: none) and the channel's
  // volume, 0..128 (-1 without a device).
  const std::string& musicFile() const;
  int musicVolume() const;
  // Whether what `source` plays is held now by its pause (music or effect).
  bool held(const engine::AudioSource& source) const;

 private:
  void PlayMusic(engine::AudioSource& source);
  // A source's run-time samples, converted to the device's format.
  void PlaySamples(engine::AudioSource& source);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hf::render
