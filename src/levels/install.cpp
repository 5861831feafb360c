// What the campaign adds to the database component: the hearts' write and
// the level written whenever the rank is checked.
#include "levels/install.hpp"

#include "core/db_manager.hpp"
#include "core/installers.hpp"

namespace hf {

void InstallLevels() {
  Installers<DBManager>::Add([](DBManager& db) {
    db.Operation("HakGonder", [&db] { db.HakGonder(); });  // levels/record_writes.cpp
    db.events.levelChanged = [&db](int32_t level) { db.SendLevel("Level", level); };
  });
}

}  // namespace hf
