// The marathon's day tables "Main/Dailies/<day>/<uid>" and its info lines.
#include "social/marathon_table_store.hpp"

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
  if (!r.ok()) return std::nullopt;
  auto children = r.snapshot.Children();
  if (children.empty()) return std::nullopt;
  return children.back();
}

}  // namespace

void MarathonTableStore::SendScoreDaily() {
  UserData* u = UserData::Instance();
  if (!u || u->userId.empty() || !db_.rootsOpen || !db_.DBready) return;
  db::Value update = db::Value::object();
  update["Name"] = u->username;
  update["Profile"] = u->profilePic;
  update["Today"] = u->todayR;
  db_.appDatabase.Child("Dailies").Child(db_.todaysDate).Child(u->userId).UpdateChildren(std::move(update));
}

void MarathonTableStore::GetDailyUserRecord() {
  UserData* u = UserData::Instance();
  if (!u || u->userId.empty() || !db_.rootsOpen || !db_.DBready) return;
  std::string uid = u->userId;
  db_.appDatabase.Child("Dailies").Child(db_.todaysDate).Get([this, uid](const db::ReadResult& r) {
    if (!r.ok()) {
      log::Info("faulted");
      return;
    }
    if (!r.snapshot.HasChild(uid)) {
      // Every player who starts the game today is listed, with 0.
      db_.ToFrame([this] { SendScoreDaily(); });
      return;
    }
    const std::optional<int32_t> read = db::ToInt32(r.snapshot.Child(uid + "/Today").GetValue());
    if (!read) {
      log::Warning("Day entry: 'Today' is not a 32-bit integer");
      return;
    }
    const int32_t best = *read;
    db_.ToFrame([best] {
      if (UserData* user = UserData::Instance()) user->todayR = best;
    });
  });
}

void MarathonTableStore::MarathonInfo() {
  const bool english = EnglishScene();
  if (db_.rootsOpen) {
    db_.appDatabase.Child("Scores").OrderByChild("Maraton").LimitToLast(1).Get(
        [this, english](const db::ReadResult& r) {
          auto best = OnlyChild(r);
          if (!best || !best->HasChild("Name") || !best->HasChild("Maraton")) return;
          const std::string count = db::ToText(best->Child("Maraton").GetValue());
          std::string line = "<color=lime>" + db::ToText(best->Child("Name").GetValue()) + "</color> (" + count +
                             WordsSuffix(count, english);
          std::lock_guard lock(db_.listsLock);
          db_.marBest = line;
        });
  }
  Defer<&DBManager::MInfo2>(&db_, 0.1);
}

void MarathonTableStore::MInfo2() {
  const bool english = EnglishScene();
  if (!db_.rootsOpen || !db_.DBready) return;
  db_.appDatabase.Child("Dailies")
      .Child(db_.todaysDate)
      .OrderByChild("Today")
      .LimitToLast(1)
      .Get([this, english](const db::ReadResult& r) {
        auto best = OnlyChild(r);
        if (!best || !best->HasChild("Name") || !best->HasChild("Today")) return;
        const std::string count = db::ToText(best->Child("Today").GetValue());
        std::string line = "<color=lime>" + db::ToText(best->Child("Name").GetValue()) + "</color> (" + count +
                           WordsSuffix(count, english);
        std::lock_guard lock(db_.listsLock);
        db_.marToday = line;
      });
}

}  // namespace hf
