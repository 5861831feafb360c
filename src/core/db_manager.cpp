#include "core/db_manager.hpp"

#include "core/installers.hpp"
#include "core/services.hpp"
#include "core/user_data.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"

namespace hf {

DBManager::DBManager() : frames_(&engine::engine().Queue()) {
  Operation("AuthStateChanged", [this] { AuthStateChanged(); });
  // The operations of the subsystems, and their handlers of the events.
  Installers<DBManager>::Run(*this);
}

db::Database* DBManager::database() const { return services().database; }

std::optional<db::Reference> DBManager::PlayerRecord() const {
  UserData* u = UserData::Instance();
  if (!u || u->userId.empty() || !rootsOpen) return std::nullopt;
  return appDatabase.Child("Scores").Child(u->userId);
}

void DBManager::ToFrame(std::function<void()> task) const { frames_->Post(std::move(task)); }

void DBManager::Inspect(engine::Inspector& out) const {
  out.Field("tarih", tarih);
  out.Field("todaysDate", todaysDate);
  out.Field("days", days);
  out.Field("DBready", DBready.load());
  out.Field("isUserDeleted", isUserDeleted.load());
  out.Field("rootsOpen", rootsOpen);
  out.Field("yeniisim", yeniisim);
  out.Field("isRegistirationOK", isRegistirationOK.load());
  out.Field("newTitle", newTitle);
  out.Field("newTitleind", newTitleind);
  out.Field("noticeOn", noticeOn.load());
  out.Field("isBot", isBot);
  out.Field("isBottingBool", isBottingBool);
  out.Field("isOpResultGot", isOpResultGot);
  out.Field("isDuelOn", isDuelOn);
  std::lock_guard lock(listsLock);
  out.Field("currentVersion", currentVersion);
  out.Field("indexsSoru", indexsSoru);
  out.Field("quizInfos", quizInfos);
  out.Field("opSure", opSure);
  out.Field("leads", leads);
  out.Field("duels", duels);
  out.Field("titles", titles);
  out.Field("titlesNo", titlesNo);
  out.Field("marBest", marBest);
  out.Field("marToday", marToday);
}

}  // namespace hf
