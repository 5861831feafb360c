#include "platform/speech/speech.hpp"

#include <espeak-ng/speak_lib.h>

#include <mutex>

#include "platform/engine/shared_library.hpp"

namespace hf::speech {
namespace {

// The synthesiser library is loaded at the first word spoken: a run that
// speaks nothing never loads it nor the sound libraries it brings along. The
// header gives the entry points' types only.
struct SpeechLibrary {
  decltype(&::espeak_Initialize) Initialize = nullptr;
  decltype(&::espeak_SetSynthCallback) SetSynthCallback = nullptr;
  decltype(&::espeak_SetVoiceByName) SetVoiceByName = nullptr;
  decltype(&::espeak_Synth) Synth = nullptr;
  std::string error;  // empty when every entry point is there
};

constexpr const char* kSpeechFile = "libespeak-ng.so.1";

// Under the lock.
const SpeechLibrary& Library() {
  static const SpeechLibrary library = [] {
    SpeechLibrary l;
    static engine::SharedLibrary lib;
    const bool ok = lib.Open(kSpeechFile) && lib.Bind(l.Initialize, "espeak_Initialize") &&
                    lib.Bind(l.SetSynthCallback, "espeak_SetSynthCallback") &&
                    lib.Bind(l.SetVoiceByName, "espeak_SetVoiceByName") && lib.Bind(l.Synth, "espeak_Synth");
    if (!ok) l.error = "speech is not available: " + lib.error();
    return l;
  }();
  return library;
}

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

struct Engine {
  bool tried = false;
  int sampleRate = 0;
  std::string error;
  std::string voice;
};

Engine& State() {
  static Engine e;
  return e;
}

// The buffer being filled by the text now spoken (under the lock).
std::vector<int16_t>* g_out = nullptr;

// The library calls this with each block of samples of the current text (a
// block need not carry an event, so the buffer is not taken from them).
int Collect(short* wav, int count, espeak_EVENT*) {
  if (g_out && wav && count > 0) g_out->insert(g_out->end(), wav, wav + count);
  return 0;  // go on
}

bool Start(Engine& e) {
  if (e.tried) return e.sampleRate > 0;
  e.tried = true;
  const SpeechLibrary& lib = Library();
  if (!lib.error.empty()) {
    e.error = lib.error;
    return false;
  }
  // Synchronous retrieval: espeak_Synth returns when the text is spoken into
  // the callback; the library must not end the process on a fault.
  const int rate = lib.Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) {
    e.error = "speech could not start (voice data missing?)";
    return false;
  }
  lib.SetSynthCallback(&Collect);
  e.sampleRate = rate;
  return true;
}

}  // namespace

Result Synthesise(std::string_view text, std::string_view voice) {
  Result r;
  if (text.empty()) {
    r.error = "nothing to say";
    return r;
  }
  if (text.size() > kMaxTextBytes) {
    r.error = "text too long to say";
    return r;
  }
  std::lock_guard lock(Lock());
  Engine& e = State();
  if (!Start(e)) {
    r.error = e.error;
    return r;
  }
  if (e.voice != voice) {
    if (Library().SetVoiceByName(std::string(voice).c_str()) != EE_OK) {
      r.error = "no voice named " + std::string(voice);
      return r;
    }
    e.voice = voice;
  }
  std::string z(text);
  std::vector<int16_t> samples;
  g_out = &samples;
  const espeak_ERROR status = Library().Synth(z.c_str(), z.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                           nullptr, nullptr);
  g_out = nullptr;
  if (status != EE_OK) {
    r.error = "speech failed";
    return r;
  }
  if (samples.empty()) {
    r.error = "speech made no sound";
    return r;
  }
  r.audio.samples = std::move(samples);
  r.audio.sampleRate = e.sampleRate;
  return r;
}

}  // namespace hf::speech
