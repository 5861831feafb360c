#include "core/core_automation.hpp"

#include <cstdint>
#include <utility>

#include "core/login_manager.hpp"
#include "core/user_data.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/automation.hpp"
#include "platform/engine/inspect.hpp"

namespace hf::core {

namespace {

// `set Component.field VALUE`: starts the player at given numbers, or sets
// the banner's kind and texts. Only the fields listed here can be set.
std::optional<std::string> Set(const std::string& arg) {
  const size_t space = arg.find(' ');
  if (space == std::string::npos) return "set needs Component.field and a JSON value";
  const std::string name = arg.substr(0, space);
  db::Value value = db::Value::parse(arg.substr(space + 1), nullptr, false);
  if (value.is_discarded()) return "set " + name + ": the value is not JSON";
  UserData* u = UserData::Instance();
  LoginManager* lm = LoginManager::instance;
  const std::pair<const char*, int32_t*> numbers[] = {
      {"UserData.level", u ? &u->level : nullptr},           {"UserData.hak", u ? &u->hak : nullptr},
      {"UserData.duelPoints", u ? &u->duelPoints : nullptr}, {"UserData.duelRecord", u ? &u->duelRecord : nullptr},
      {"UserData.duelSeri", u ? &u->duelSeri : nullptr},     {"UserData.duelSayisi", u ? &u->duelSayisi : nullptr},
      {"UserData.maraton", u ? &u->maraton : nullptr},       {"UserData.todayR", u ? &u->todayR : nullptr},
      {"UserData.profilePic", u ? &u->profilePic : nullptr}, {"LoginManager.languageIndex", lm ? &lm->languageIndex : nullptr},
  };
  for (const auto& [field, at] : numbers) {
    if (name != field) continue;
    if (!at) return "set " + name + ": the component is not live";
    if (!value.is_number_integer() || value.get<int64_t>() < INT32_MIN || value.get<int64_t>() > INT32_MAX)
      return "set " + name + ": needs a whole number";
    *at = static_cast<int32_t>(value.get<int64_t>());
    return std::nullopt;
  }
  const std::pair<const char*, std::string*> texts[] = {
      {"LoginManager.noticeIndex", lm ? &lm->noticeIndex : nullptr},
      {"LoginManager.noticeIndex2", lm ? &lm->noticeIndex2 : nullptr},
      {"LoginManager.noticeIndex3", lm ? &lm->noticeIndex3 : nullptr},
  };
  for (const auto& [field, at] : texts) {
    if (name != field) continue;
    if (!at) return "set " + name + ": the component is not live";
    if (!value.is_string()) return "set " + name + ": needs a text";
    *at = value.get<std::string>();
    return std::nullopt;
  }
  return "set " + name + ": not a field scripts can set";
}

}  // namespace

void RegisterAutomation(engine::Automation& automation) {
  automation.RegisterValue("state", [](const std::string&) -> engine::Automation::Value {
    UserData* u = UserData::Instance();
    if (!u) return {"", "no player state"};
    return {engine::InspectJson(*u), ""};
  });
  automation.RegisterCommand("set", Set);
}

}  // namespace hf::core
