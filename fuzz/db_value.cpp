// A database value as JSON text: checked, and what passes is normalised and
// read back as text and as a 32-bit integer.
#include <cstdint>
#include <string_view>

#include "platform/database/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  hf::db::Value v = hf::db::Value::parse(text, nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return 0;
  if (!hf::db::CheckValue(v).empty()) return 0;
  const hf::db::Value n = hf::db::Normalized(v);
  (void)hf::db::ToText(n);
  (void)hf::db::ToInt32(n);
  return 0;
}
