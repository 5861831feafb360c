#pragma once
// Text to speech into a buffer. Nothing here plays a sound: the caller hands
// the samples to whatever plays sounds (the audio front end in a window;
// nothing in a headless run).
//
// The synthesiser is one per process (the speech library keeps global
// state); calls from several threads are serialised. It starts on first use;
// when it cannot start (no voice data installed) every call fails with the
// reason and the game goes on silently.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hf::speech {

struct Audio {
  std::vector<int16_t> samples;  // mono
  int sampleRate = 0;            // samples a second
  double Seconds() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0; }
  bool empty() const { return samples.empty(); }
};

struct Result {
  Audio audio;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Speaks `text` (UTF-8, at most kMaxTextBytes) in `voice` ("en" English).
// Markup is not interpreted: the text is spoken as written.
inline constexpr std::size_t kMaxTextBytes = 200;
Result Synthesise(std::string_view text, std::string_view voice = "en");

}  // namespace hf::speech
