// The name index "Main/UserCheck": names taken by a rename, and the rebuild
// of the index from every player record.
#include "account/name_index.hpp"

#include "account/credentials.hpp"
#include "core/auth_manager.hpp"
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/user_data.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"
#include "platform/text/unicode.hpp"

namespace hf {
namespace {

// Everything but word characters of any script, the underscore and the full
// stop: what the rebuild strips from a record's name to make its key.
const std::optional<text::Regex>& NotInIndexKey() {
  static const std::optional<text::Regex> regex = [] {
    std::string error;
    auto r = text::Regex::Compile(R"([^\w\._])", &error);
    if (!r) log::Error("the name index key pattern does not compile: " + error);
    return r;
  }();
  return regex;
}

}  // namespace

void NameIndex::UserCheck(const std::string& name) {
  db_.yeniisim = name;
  db_.isRegistirationOK = false;
  const uint64_t check = ++nameCheck_;
  if (db_.rootsOpen) {
    // Only the entry of this name matters: read that child, not the whole index.
    const std::string keyError = name.empty() ? "empty" : db::CheckKey(name);
    if (keyError.empty()) {
      db_.appDatabase.Child("UserCheck").Child(name).Get([this, check](const db::ReadResult& r) {
        if (!r.ok() || check != nameCheck_.load()) return;
        db_.isRegistirationOK = !r.snapshot.Exists();
      });
    } else {
      // A name that cannot be an index key cannot be reserved: it counts as taken.
      log::Info("Name check: '" + name + "' cannot be a name index key (" + keyError + ")");
    }
  }
  Defer<&DBManager::UserNotExists>(&db_, 2.0);
}

void NameIndex::UserNotExists() {
  // Whatever answers later belongs to no check.
  ++nameCheck_;
  const bool ok = db_.isRegistirationOK;
  if (ok) {
    if (auto record = db_.PlayerRecord()) record->Child("Name").Set(db_.yeniisim);
    Defer<&DBManager::AddUSer>(&db_, 2.0);
  }
  if (LoginManager::instance) LoginManager::instance->SignupSuccess(ok);
}

void NameIndex::AddUSer() {
  UserData* u = UserData::Instance();
  AuthManager* a = AuthManager::Instance();
  if (!db_.rootsOpen || !u || u->userId.empty() || !a || db_.yeniisim.empty()) return;
  db_.appDatabase.Child("UserCheck").Child(db_.yeniisim).Child(u->userId).Set(a->CurrentUserName());
}

void NameIndex::test() {
  if (!db_.rootsOpen) return;
  db::Reference index = db_.appDatabase.Child("UserCheck");
  db_.appDatabase.Child("Scores").Get([index](const db::ReadResult& r) mutable {
    if (!r.ok()) {
      log::Info("faulted");
      return;
    }
    const std::optional<text::Regex>& strip = NotInIndexKey();
    if (!strip) return;
    db::Value update = db::Value::object();
    for (const auto& record : r.snapshot.Children()) {
      if (!record.HasChild("Name")) continue;
      const std::string name = db::ToText(record.Child("Name").GetValue());
      const std::string key = text::ToLowerLocale(strip->ReplaceAll(name, ""), kNameLowerCasing);
      if (key.empty() || !db::CheckKey(key).empty()) {
        log::Info("Name index rebuild: skipped '" + name + "'");
        continue;
      }
      update[key] = name;
    }
    if (!update.empty()) index.UpdateChildren(std::move(update));
  });
}

}  // namespace hf
