#include "platform/speech/speech.hpp"

#include <espeak-ng/speak_lib.h>

#include <mutex>

namespace hf::speech {
namespace {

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
  // Synchronous retrieval: espeak_Synth returns when the text is spoken into
  // the callback; the library must not end the process on a fault.
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) {
    e.error = "speech could not start (voice data missing?)";
    return false;
  }
  espeak_SetSynthCallback(&Collect);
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
    if (espeak_SetVoiceByName(std::string(voice).c_str()) != EE_OK) {
      r.error = "no voice named " + std::string(voice);
      return r;
    }
    e.voice = voice;
  }
  std::string z(text);
  std::vector<int16_t> samples;
  g_out = &samples;
  const espeak_ERROR status = espeak_Synth(z.c_str(), z.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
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
