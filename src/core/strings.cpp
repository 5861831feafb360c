#include "core/strings.hpp"

#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/engine/log.hpp"

namespace hf {
namespace {

using Rows = std::vector<StringRow>;

const Rows& Turkish() {
#define S(key, text) {key, text, false},
#define Q(key, text) {key, text, true},
  static const Rows rows = {
#include "core/strings_tr.inc"
  };
#undef S
#undef Q
  return rows;
}

const Rows& English() {
#define S(key, text) {key, text, false},
#define Q(key, text) {key, text, true},
  static const Rows rows = {
#include "core/strings_en.inc"
  };
#undef S
#undef Q
  return rows;
}

struct Index {
  std::unordered_map<std::string, const std::string*> tr, en;
};

const Index& TheIndex() {
  static const Index index = [] {
    Index i;
    for (const StringRow& r : Turkish()) i.tr.emplace(r.key, &r.text);
    for (const StringRow& r : English()) i.en.emplace(r.key, &r.text);
    return i;
  }();
  return index;
}

}  // namespace

const Rows& StringTable(bool turkish) { return turkish ? Turkish() : English(); }

const std::string& Str(std::string_view key, bool turkish) {
  const auto& map = turkish ? TheIndex().tr : TheIndex().en;
  if (auto it = map.find(std::string(key)); it != map.end()) return *it->second;
  // Unknown keys are kept so that each is reported once and shown as itself.
  static std::mutex lock;
  static std::set<std::string, std::less<>> missing;
  std::lock_guard guard(lock);
  auto [it, inserted] = missing.emplace(key);
  if (inserted) log::Error("no " + std::string(turkish ? "Turkish" : "English") + " text for \"" + *it + "\"");
  return *it;
}

std::string Str(std::string_view key, bool turkish, std::initializer_list<std::string_view> args) {
  const std::string& pattern = Str(key, turkish);
  std::string out;
  out.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // "{n}" with n from 1 to 9 takes the n-th argument.
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '1' &&
        pattern[i + 1] <= '9') {
      const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (n < args.size()) {
        out += *(args.begin() + n);
        i += 2;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace hf
