// The marathon's day tables "Main/Dailies/<day>/<uid>" and its info lines.
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/user_data.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

bool EnglishScene() { return LoginManager::instance && LoginManager::instance->languageIndex == 0; }

// " Words)" after a count of words, " Word)" after one.
std::string WordsSuffix(const std::string& count, bool english) {
  if (!english) return " Kelime)";
  return count == "1" ? " Word)" : " Words)";
}

// The single entry of a last-1 query, or nothing.
std::optional<db::Snapshot> OnlyChild(const db::ReadResult& r) {
  // Callers treat a failed read like an empty table: they return, and the line from the last good
  // answer stays.
  if (!r.ok()) return std::nullopt;
  auto children = r.snapshot.Children();
  if (children.empty()) return std::nullopt;
  return children.back();
}

}  // namespace

void DBManager::SendScoreDaily() {
  UserData* u = UserData::Instance();
  if (!u || u->userId.empty() || !rootsOpen || !DBready) return;
  db::Value update = db::Value::object();
  // Name is stored beside Today because MInfo2 and YesterdayLead skip an entry that lacks either.
  update["Name"] = u->username;
  update["Profile"] = u->profilePic;
  update["Today"] = u->todayR;
  appDatabase.Child("Dailies").Child(todaysDate).Child(u->userId).UpdateChildren(std::move(update));
}

void DBManager::GetDailyUserRecord() {
  UserData* u = UserData::Instance();
  if (!u || u->userId.empty() || !rootsOpen || !DBready) return;
  std::string uid = u->userId;
  appDatabase.Child("Dailies").Child(todaysDate).Get([this, uid](const db::ReadResult& r) {
    if (!r.ok()) {
      log::Info("faulted");
      return;
    }
    if (!r.snapshot.HasChild(uid)) {
      // Every player who starts the game today is listed, with 0.
      ToFrame([this] { SendScoreDaily(); });
      return;
    }
    const std::optional<int32_t> read = db::ToInt32(r.snapshot.Child(uid + "/Today").GetValue());
    if (!read) {
      log::Warning("Day entry: 'Today' is not a 32-bit integer");
      return;
    }
    const int32_t best = *read;
    // The posted step looks UserData up again instead of carrying the pointer over, as it may be
    // gone by then.
    ToFrame([best] {
      if (UserData* user = UserData::Instance()) user->todayR = best;
    });
  });
}

void DBManager::MarathonInfo() {
  const bool english = EnglishScene();
  if (rootsOpen) {
    appDatabase.Child("Scores").OrderByChild("Maraton").LimitToLast(1).Get([this, english](const db::ReadResult& r) {
      auto best = OnlyChild(r);
      if (!best || !best->HasChild("Name") || !best->HasChild("Maraton")) return;
      const std::string count = db::ToText(best->Child("Maraton").GetValue());
      std::string line = "<color=lime>" + db::ToText(best->Child("Name").GetValue()) + "</color> (" + count +
                         WordsSuffix(count, english);
      std::lock_guard lock(listsLock);
      marBest = line;
    });
  }
  Defer<&DBManager::MInfo2>(this, 0.1);
}

void DBManager::MInfo2() {
  const bool english = EnglishScene();
  if (!rootsOpen || !DBready) return;
  appDatabase.Child("Dailies").Child(todaysDate).OrderByChild("Today").LimitToLast(1).Get(
      [this, english](const db::ReadResult& r) {
        auto best = OnlyChild(r);
        if (!best || !best->HasChild("Name") || !best->HasChild("Today")) return;
        const std::string count = db::ToText(best->Child("Today").GetValue());
        std::string line = "<color=lime>" + db::ToText(best->Child("Name").GetValue()) + "</color> (" + count +
                           WordsSuffix(count, english);
        std::lock_guard lock(listsLock);
        marToday = line;
      });
}

}  // namespace hf
