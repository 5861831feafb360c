#include "core/strings.hpp"

#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/engine/log.hpp"

namespace hf {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

const Rows& Turkish() {
#define S(key, text) {key, text},
  static const Rows rows = {
#include "core/strings_tr.inc"
  };
#undef S
  return rows;
}

const Rows& English() {
#define S(key, text) {key, text},
  static const Rows rows = {
#include "core/strings_en.inc"
  };
#undef S
  return rows;
}

struct Index {
  std::unordered_map<std::string, const std::string*> tr, en;
};

const Index& TheIndex() {
  static const Index index = [] {
    Index i;
    for (const auto& [k, v] : Turkish()) i.tr.emplace(k, &v);
    for (const auto& [k, v] : English()) i.en.emplace(k, &v);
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

}  // namespace hf
