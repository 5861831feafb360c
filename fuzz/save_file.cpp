// The save file's bytes: decoded, and what decodes is encoded and decoded
// again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "account/save_kull.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<hf::SaveKull> record = hf::DecodeSaveKull(bytes, &error);
  if (!record) return 0;
  const std::optional<std::string> again = hf::EncodeSaveKull(*record);
  if (!again) return 0;  // a record the writer refuses (texts too long)
  // What the writer made, the reader takes.
  if (!hf::DecodeSaveKull(*again)) std::abort();
  return 0;
}
