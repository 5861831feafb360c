#include "render/audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/shared_library.hpp"
#include "platform/engine/ui.hpp"

namespace hf::render {
namespace {

// The sound mixer is loaded when a window opens its sound, not when the
// program starts: a run without a window never loads it nor the decoders it
// brings along. The header gives the entry points' types only.
struct MixerLibrary {
  decltype(&::Mix_OpenAudio) OpenAudio = nullptr;
  decltype(&::Mix_QuerySpec) QuerySpec = nullptr;
  decltype(&::Mix_AllocateChannels) AllocateChannels = nullptr;
  decltype(&::Mix_QuickLoad_RAW) QuickLoad_RAW = nullptr;
  decltype(&::Mix_PlayChannel) PlayChannel = nullptr;
  decltype(&::Mix_Volume) Volume = nullptr;
  decltype(&::Mix_HaltChannel) HaltChannel = nullptr;
  decltype(&::Mix_Playing) Playing = nullptr;
  decltype(&::Mix_FreeChunk) FreeChunk = nullptr;
  decltype(&::Mix_CloseAudio) CloseAudio = nullptr;
  decltype(&::Mix_LoadMUS) LoadMUS = nullptr;
  decltype(&::Mix_PlayMusic) PlayMusic = nullptr;
  decltype(&::Mix_VolumeMusic) VolumeMusic = nullptr;
  decltype(&::Mix_HaltMusic) HaltMusic = nullptr;
  decltype(&::Mix_PlayingMusic) PlayingMusic = nullptr;
  decltype(&::Mix_FreeMusic) FreeMusic = nullptr;
  decltype(&::Mix_Pause) Pause = nullptr;
  decltype(&::Mix_Resume) Resume = nullptr;
  decltype(&::Mix_Paused) Paused = nullptr;
  decltype(&::Mix_PauseMusic) PauseMusic = nullptr;
  decltype(&::Mix_ResumeMusic) ResumeMusic = nullptr;
  decltype(&::Mix_PausedMusic) PausedMusic = nullptr;
  std::string error;  // empty when every entry point is there
};

constexpr const char* kMixerFile = "libSDL2_mixer-2.0.so.0";

const MixerLibrary& Mixer() {
  static const MixerLibrary mixer = [] {
    MixerLibrary m;
    static engine::SharedLibrary lib;
    const bool ok = lib.Open(kMixerFile) && lib.Bind(m.OpenAudio, "Mix_OpenAudio") &&
                    lib.Bind(m.QuerySpec, "Mix_QuerySpec") && lib.Bind(m.AllocateChannels, "Mix_AllocateChannels") &&
                    lib.Bind(m.QuickLoad_RAW, "Mix_QuickLoad_RAW") && lib.Bind(m.PlayChannel, "Mix_PlayChannel") &&
                    lib.Bind(m.Volume, "Mix_Volume") && lib.Bind(m.HaltChannel, "Mix_HaltChannel") &&
                    lib.Bind(m.Playing, "Mix_Playing") && lib.Bind(m.FreeChunk, "Mix_FreeChunk") &&
                    lib.Bind(m.CloseAudio, "Mix_CloseAudio") && lib.Bind(m.LoadMUS, "Mix_LoadMUS") &&
                    lib.Bind(m.PlayMusic, "Mix_PlayMusic") && lib.Bind(m.VolumeMusic, "Mix_VolumeMusic") &&
                    lib.Bind(m.HaltMusic, "Mix_HaltMusic") && lib.Bind(m.PlayingMusic, "Mix_PlayingMusic") &&
                    lib.Bind(m.FreeMusic, "Mix_FreeMusic") && lib.Bind(m.Pause, "Mix_Pause") &&
                    lib.Bind(m.Resume, "Mix_Resume") && lib.Bind(m.Paused, "Mix_Paused") &&
                    lib.Bind(m.PauseMusic, "Mix_PauseMusic") &&
                    lib.Bind(m.ResumeMusic, "Mix_ResumeMusic") && lib.Bind(m.PausedMusic, "Mix_PausedMusic");
    if (!ok) m.error = lib.error();
    return m;
  }();
  return mixer;
}

constexpr float kTwoPi = 6.28318530718f;

// Frequency of a MIDI note number: 69 is 440 Hz, and every 12 notes double it, so 81 is 880 Hz.
float Midi(int note) { return 440.f * std::pow(2.f, (note - 69) / 12.f); }

// Adds a note: a sine with a touch of its octave, an attack and an
// exponential decay; `glide` bends the pitch over the note (ratio at the end).
void AddTone(std::vector<float>& out, double at, double dur, float freq, float amp, float decay = 6,
             float glide = 1, float octave = 0.25f, float attack = 0.006f) {
  size_t start = static_cast<size_t>(at * kSampleRate);
  size_t n = static_cast<size_t>(dur * kSampleRate);
  // The buffer only grows, and samples are added to what is there, so notes may overlap and sound
  // together.
  if (out.size() < start + n) out.resize(start + n, 0.f);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float f = freq * (1 + (glide - 1) * t / static_cast<float>(dur));
    // The phase is summed step by step because the frequency changes during a glide; computing it
    // from frequency times time would bend the pitch too far.
    phase += kTwoPi * f / kSampleRate;
    float env = std::min(1.f, t / attack) * std::exp(-decay * t);
    // A short release so that no note ends in a click.
    float tail = static_cast<float>(n - i) / kSampleRate;
    env *= std::min(1.f, tail / 0.01f);
    out[start + i] += amp * env * (std::sin(static_cast<float>(phase)) + octave * std::sin(2 * static_cast<float>(phase)));
  }
}

void AddNoise(std::vector<float>& out, double at, double dur, float amp) {
  size_t start = static_cast<size_t>(at * kSampleRate);
  size_t n = static_cast<size_t>(dur * kSampleRate);
  if (out.size() < start + n) out.resize(start + n, 0.f);
  // A fixed seed and wrapping unsigned arithmetic make the noise the same on every run.
  uint32_t seed = 0x1234567;
  float lp = 0;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    float white = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2 - 1;
    float x = static_cast<float>(i) / n;
    float cutoff = 0.05f + 0.5f * x;  // the swoosh opens up
    // A one-pole low-pass filter: a small cutoff follows the noise slowly and sounds dull, a
    // larger one lets the highs through.
    lp += cutoff * (white - lp);
    float env = std::sin(3.14159265f * x);
    out[start + i] += amp * env * lp;
  }
}

// Loudness doubles with every 10 dB: a level at the position p (0..1) of
// its range, played 10·log2(p) dB from full (an amplitude of 10^(log2(p)/2)),
// sounds p of the full loudness, so the slider's travel is heard evenly.
constexpr float kLoudnessDoublingDb = 10;

// Scales the loudest sample to `peak`, since added notes can exceed 1. A silent buffer is left
// alone, which avoids dividing by zero.
void Normalize(std::vector<float>& s, float peak) {
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (float& v : s) v *= peak / m;
}

}  // namespace

const std::vector<std::string>& ClipIds() {
  static const std::vector<std::string> ids{"appear", "select", "swap", "solved", "win", "lost", "tick"};
  return ids;
}

std::vector<float> SynthesizeClip(std::string_view id) {
  std::vector<float> s;
  if (id == "appear") {
    AddTone(s, 0, 0.14, 520, 0.6f, 14, 1.6f);
  } else if (id == "select") {
    AddTone(s, 0, 0.07, 1320, 0.6f, 40, 1, 0.4f, 0.002f);
  } else if (id == "swap") {
    AddNoise(s, 0, 0.16, 0.9f);
    AddTone(s, 0, 0.16, 420, 0.25f, 10, 1.8f);
  } else if (id == "solved") {
    const int notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) AddTone(s, i * 0.085, 0.32, Midi(notes[i]), 0.5f, 7);
  } else if (id == "win") {
    const int notes[] = {67, 72, 76, 79, 84};
    const double at[] = {0, 0.12, 0.24, 0.36, 0.52};
    for (int i = 0; i < 5; ++i) AddTone(s, at[i], i == 4 ? 0.6 : 0.2, Midi(notes[i]), 0.5f, i == 4 ? 3.f : 9.f);
    AddTone(s, 0.52, 0.6, Midi(76), 0.3f, 3);
  } else if (id == "lost") {
    const int notes[] = {67, 63, 60, 55};
    for (int i = 0; i < 4; ++i) AddTone(s, i * 0.18, i == 3 ? 0.5 : 0.22, Midi(notes[i]), 0.5f, i == 3 ? 3.f : 7.f, 0.985f);
  } else if (id == "tick") {
    AddTone(s, 0, 0.045, 1900, 0.7f, 70, 1, 0.1f, 0.001f);
  } else {
    return s;
  }
  Normalize(s, 0.8f);
  return s;
}

bool IsMusicClip(std::string_view clip) { return clip.substr(0, kMusicPrefix.size()) == kMusicPrefix; }

float LevelGain(float level) {
  constexpr float kSilent = engine::AudioMixer::kSilentLevel, kFull = engine::AudioMixer::kFullLevel;
  if (std::isnan(level) || level >= kFull) return 1;  // as the settings read a level that is no number
  if (level <= kSilent) return 0;
  const float position = (level - kSilent) / (kFull - kSilent);
  const float db = kLoudnessDoublingDb * std::log2(position);
  return std::clamp(std::pow(10.f, db / 20), 0.f, 1.f);
}

float SourceGain(const engine::AudioSource& src, const engine::AudioMixer& mixer) {
  if (src.mute) return 0;
  float level = engine::AudioMixer::kFullLevel;
  mixer.GetFloat(IsMusicClip(src.clip) ? "vMus" : "vSes", level);
  const float gain = std::clamp(src.volume, 0.f, 1.f) * std::clamp(mixer.masterVolume, 0.f, 1.f) * LevelGain(level);
  return std::clamp(gain, 0.f, 1.f);
}

struct AudioPlayer::Impl {
  bool open = false;
  bool tried = false;
  struct Clip {
    // The chunk points into these bytes without copying them, so they must live as long as the
    // chunk and not be resized after it is made. Moving the vector is fine, as its buffer stays in
    // place.
    std::vector<Uint8> bytes;
    Mix_Chunk* chunk = nullptr;
  };
  std::map<std::string, Clip> clips;
  std::map<int, Clip> madeAtRunTime;  // by channel, freed when it ends
  std::map<int, engine::Ref<engine::AudioSource>> channels;
  std::set<int> heldChannels;  // paused for their source
  int deviceRate = 0, deviceChannels = 0;
  Uint16 deviceFormat = 0;
  void FreeRunTime(int ch) {
    auto it = madeAtRunTime.find(ch);
    if (it == madeAtRunTime.end()) return;
    if (it->second.chunk) Mixer().FreeChunk(it->second.chunk);
    madeAtRunTime.erase(it);
  }
  std::set<std::string> unknownLogged;
  int started = 0;
  bool subsystem = false;
  // The music channel: one streamed piece at a time.
  Mix_Music* music = nullptr;
  std::string musicFile;
  engine::Ref<engine::AudioSource> musicSource;
  std::set<std::string> musicFailed;
  bool musicHeld = false;  // paused for its source
  void StopMusic() {
    if (music) {
      Mixer().HaltMusic();
      Mixer().FreeMusic(music);
    }
    music = nullptr;
    musicFile.clear();
    musicSource = {};
    musicHeld = false;
  }
  // A channel follows its source's pause.
  void HoldChannel(int ch, const engine::AudioSource& src) {
    const bool held = heldChannels.count(ch) > 0;
    if (src.paused == held) return;
    if (src.paused) {
      Mixer().Pause(ch);
      heldChannels.insert(ch);
    } else {
      Mixer().Resume(ch);
      heldChannels.erase(ch);
    }
  }
  void HoldMusic(const engine::AudioSource& src) {
    if (src.paused == musicHeld) return;
    if (src.paused)
      Mixer().PauseMusic();
    else
      Mixer().ResumeMusic();
    musicHeld = src.paused;
  }

  ~Impl() {
    if (open) {
      StopMusic();
      Mixer().HaltChannel(-1);
      for (auto& [ch, c] : madeAtRunTime)
        if (c.chunk) Mixer().FreeChunk(c.chunk);
      for (auto& [id, c] : clips)
        if (c.chunk) Mixer().FreeChunk(c.chunk);
      Mixer().CloseAudio();
    }
    if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
};

AudioPlayer::AudioPlayer() : impl_(std::make_unique<Impl>()) {}
AudioPlayer::~AudioPlayer() = default;
bool AudioPlayer::isOpen() const { return impl_->open; }
int AudioPlayer::startedCount() const { return impl_->started; }
const std::string& AudioPlayer::musicFile() const { return impl_->musicFile; }
int AudioPlayer::musicVolume() const { return impl_->open ? Mixer().VolumeMusic(-1) : -1; }
bool AudioPlayer::held(const engine::AudioSource& source) const {
  const auto& I = *impl_;
  if (!I.open) return false;
  if (I.music && I.musicSource.get() == &source) return Mixer().PausedMusic() == 1;
  for (const auto& [ch, ref] : I.channels)
    if (ref.get() == &source && Mixer().Paused(ch) == 1) return true;
  return false;
}

void AudioPlayer::PlayMusic(engine::AudioSource& src) {
  auto& I = *impl_;
  const std::string file = src.clip.substr(kMusicPrefix.size());
  // One piece at a time: the one playing gives way.
  if (engine::AudioSource* before = I.musicSource.get(); before && before != &src) before->MarkFinished();
  I.StopMusic();
  // Without a device a looping piece stays asked for, as a looping clip does.
  if (!I.open) return;
  Mix_Music* m = Mixer().LoadMUS(file.c_str());
  if (!m) {
    if (I.musicFailed.insert(file).second) log::Warning("Cannot play the music " + file + ": " + SDL_GetError());
    src.MarkFinished();
    return;
  }
  Mixer().VolumeMusic(static_cast<int>(std::lround(SourceGain(src, engine::AudioMixer::Main()) * MIX_MAX_VOLUME)));
  if (Mixer().PlayMusic(m, src.loop ? -1 : 1) != 0) {
    if (I.musicFailed.insert(file).second) log::Warning("Cannot play the music " + file + ": " + SDL_GetError());
    Mixer().FreeMusic(m);
    src.MarkFinished();
    return;
  }
  ++I.started;
  I.music = m;
  I.musicFile = file;
  I.musicSource = engine::Ref<engine::AudioSource>(&src);
  I.HoldMusic(src);
}

bool AudioPlayer::Open() {
  // Only the first call tries; a failure is remembered, so later calls neither retry nor log
  // again.
  if (impl_->tried) return impl_->open;
  impl_->tried = true;
  if (const std::string& missing = Mixer().error; !missing.empty()) {
    log::Warning("No sound mixer, playing silently: " + missing);
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log::Info(std::string("No audio device, playing silently: ") + SDL_GetError());
    return false;
  }
  impl_->subsystem = true;
  if (Mixer().OpenAudio(kSampleRate, AUDIO_S16SYS, 2, 1024) != 0) {
    // Mix_GetError is another name for SDL_GetError, so it needs no entry point from the loaded
    // library.
    log::Info(std::string("No audio device, playing silently: ") + Mix_GetError());
    return false;
  }
  int freq = 0, channels = 0;
  Uint16 format = 0;
  // The device may run in another format than the one asked for, so the clips are converted to
  // what it reports.
  Mixer().QuerySpec(&freq, &format, &channels);
  impl_->deviceRate = freq;
  impl_->deviceFormat = format;
  impl_->deviceChannels = channels;
  Mixer().AllocateChannels(32);
  for (const std::string& id : ClipIds()) {
    std::vector<float> mono = SynthesizeClip(id);
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, 1, kSampleRate, format, static_cast<Uint8>(channels), freq) < 0) continue;
    Impl::Clip clip;
    cvt.len = static_cast<int>(mono.size() * sizeof(float));
    // SDL converts in place and may need len_mult times the input size on the way; len_cvt gives
    // the size that is left afterwards.
    clip.bytes.resize(static_cast<size_t>(cvt.len) * std::max(cvt.len_mult, 1));
    std::memcpy(clip.bytes.data(), mono.data(), static_cast<size_t>(cvt.len));
    cvt.buf = clip.bytes.data();
    // A clip that cannot be converted is left out of the map, and Update then treats it as silent;
    // the others still load.
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) continue;
    clip.bytes.resize(static_cast<size_t>(cvt.needed ? cvt.len_cvt : cvt.len));
    auto& stored = impl_->clips[id];
    stored.bytes = std::move(clip.bytes);
    // Made only after the bytes have reached their final place in the map, since the chunk keeps a
    // pointer to them.
    stored.chunk = Mixer().QuickLoad_RAW(stored.bytes.data(), static_cast<Uint32>(stored.bytes.size()));
  }
  impl_->open = true;
  return true;
}

void AudioPlayer::PlaySamples(engine::AudioSource& src) {
  auto& I = *impl_;
  const auto& samples = *src.samples;
  if (!I.open || samples.empty() || src.samplesRate <= 0) {
    src.MarkFinished();
    return;
  }
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, src.samplesRate, I.deviceFormat,
                        static_cast<Uint8>(I.deviceChannels), I.deviceRate) < 0) {
    src.MarkFinished();
    return;
  }
  Impl::Clip clip;
  cvt.len = static_cast<int>(samples.size() * sizeof(int16_t));
  clip.bytes.resize(static_cast<size_t>(cvt.len) * std::max(cvt.len_mult, 1));
  std::memcpy(clip.bytes.data(), samples.data(), static_cast<size_t>(cvt.len));
  cvt.buf = clip.bytes.data();
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
    src.MarkFinished();
    return;
  }
  clip.bytes.resize(static_cast<size_t>(cvt.needed ? cvt.len_cvt : cvt.len));
  clip.chunk = Mixer().QuickLoad_RAW(clip.bytes.data(), static_cast<Uint32>(clip.bytes.size()));
  const int ch = clip.chunk ? Mixer().PlayChannel(-1, clip.chunk, 0) : -1;
  if (ch < 0) {
    if (clip.chunk) Mixer().FreeChunk(clip.chunk);
    src.MarkFinished();
    return;
  }
  I.FreeRunTime(ch);
  I.madeAtRunTime[ch] = std::move(clip);
  ++I.started;
  Mixer().Volume(ch, static_cast<int>(std::lround(SourceGain(src, engine::AudioMixer::Main()) * MIX_MAX_VOLUME)));
  I.channels[ch] = engine::Ref<engine::AudioSource>(&src);
  I.heldChannels.erase(ch);
  I.HoldChannel(ch, src);
}

void AudioPlayer::Update(engine::Engine& e) {
  auto& mixer = engine::AudioMixer::Main();
  auto& I = *impl_;
  for (engine::AudioSource* src : e.FindObjectsOfType<engine::AudioSource>(true)) {
    if (src->TakeStopRequest()) {
      for (auto& [ch, ref] : I.channels)
        if (ref.get() == src && I.open) Mixer().HaltChannel(ch);
      if (I.musicSource.get() == src) {
        I.StopMusic();
        src->MarkFinished();
      }
    }
    while (src->TakePlayRequest()) {
      if (src->clip.rfind(kMusicPrefix, 0) == 0) {
        PlayMusic(*src);
        continue;
      }
      if (src->samples) {
        PlaySamples(*src);
        continue;
      }
      auto it = I.clips.find(src->clip);
      bool known = std::find(ClipIds().begin(), ClipIds().end(), src->clip) != ClipIds().end();
      if (!known) {
        if (I.unknownLogged.insert(src->clip).second) log::Info("No sound named '" + src->clip + "'");
        src->MarkFinished();
        continue;
      }
      if (!I.open || it == I.clips.end() || !it->second.chunk) {
        if (!src->loop) src->MarkFinished();
        continue;
      }
      int ch = Mixer().PlayChannel(-1, it->second.chunk, src->loop ? -1 : 0);
      if (ch < 0) {
        src->MarkFinished();
        continue;
      }
      ++I.started;
      Mixer().Volume(ch, static_cast<int>(std::lround(SourceGain(*src, mixer) * MIX_MAX_VOLUME)));
      I.channels[ch] = engine::Ref<engine::AudioSource>(src);
      I.heldChannels.erase(ch);
      I.HoldChannel(ch, *src);
    }
  }
  if (!I.open) return;
  if (I.music) {
    engine::AudioSource* src = I.musicSource.get();
    if (!src) {
      I.StopMusic();  // its object is gone
    } else if (!Mixer().PlayingMusic()) {
      I.StopMusic();
      src->MarkFinished();
    } else {
      Mixer().VolumeMusic(static_cast<int>(std::lround(SourceGain(*src, mixer) * MIX_MAX_VOLUME)));
      I.HoldMusic(*src);
    }
  }
  std::set<engine::AudioSource*> stillPlaying;
  std::vector<std::pair<int, engine::AudioSource*>> ended;
  for (auto it = I.channels.begin(); it != I.channels.end();) {
    engine::AudioSource* src = it->second.get();
    if (!src) {
      Mixer().HaltChannel(it->first);  // its object is gone
      I.heldChannels.erase(it->first);
      it = I.channels.erase(it);
      continue;
    }
    if (!Mixer().Playing(it->first)) {
      I.FreeRunTime(it->first);
      I.heldChannels.erase(it->first);
      ended.push_back({it->first, src});
      it = I.channels.erase(it);
      continue;
    }
    Mixer().Volume(it->first, static_cast<int>(std::lround(SourceGain(*src, mixer) * MIX_MAX_VOLUME)));
    I.HoldChannel(it->first, *src);
    stillPlaying.insert(src);
    ++it;
  }
  for (auto& [ch, src] : ended)
    if (!stillPlaying.count(src)) src->MarkFinished();
}

}  // namespace hf::render
