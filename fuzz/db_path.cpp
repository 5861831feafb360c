// A database path and key: checked, split and joined again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/database/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  (void)hf::db::CheckKey(path);
  // An empty result means the path was accepted; refused paths owe nothing to the checks below.
  if (!hf::db::CheckPath(path).empty()) return 0;
  const auto keys = hf::db::SplitPath(std::string(path));
  if (keys.size() > hf::db::kMaxPathKeys) std::abort();
  // Splitting must lose nothing: a stray or doubled slash that CheckPath accepted but SplitPath
  // dropped would abort here.
  if (hf::db::JoinPath(keys) != path) std::abort();
  return 0;
}
