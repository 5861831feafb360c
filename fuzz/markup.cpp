// Marked-up screen text: parsed into runs and stripped, never a crash, in
// time linear in its length.
#include <cstdint>
#include <string_view>

#include "platform/text/markup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)hf::text::Parse(text);
  (void)hf::text::StripMarkup(text);
  return 0;
}
