#include "core/db_manager.hpp"

#include "platform/engine/inspect.hpp"

namespace hf {

DBManager::DBManager() = default;

void DBManager::Inspect(engine::Inspector& out) const {
  out.Field("tarih", tarih);
  out.Field("todaysDate", todaysDate);
  out.Field("days", days);
  out.Field("DBready", DBready.load());
  out.Field("currentVersion", currentVersion);
  out.Field("isUserDeleted", isUserDeleted.load());
  std::lock_guard lock(listsLock);
  out.Field("indexsSoru", indexsSoru);
  out.Field("quizInfos", quizInfos);
  out.Field("leads", leads);
  out.Field("duels", duels);
  out.Field("titles", titles);
  out.Field("titlesNo", titlesNo);
}

}  // namespace hf
