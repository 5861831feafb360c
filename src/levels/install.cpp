// What the campaign adds to the database component: the hearts' write and
// the level written whenever the rank is checked.
#include "levels/install.hpp"

#include <memory>

#include "core/db_manager.hpp"
#include "core/installers.hpp"
#include "levels/level_records.hpp"

namespace hf {

void InstallLevels() {
  Installers<DBManager>::Add([](DBManager& db) {
    db.levelRecordsPart = std::make_unique<LevelRecordWriter>(db);
    db.Operation("HakGonder", [&db] { db.HakGonder(); });
    db.events.levelChanged = [&db](int32_t level) { db.SendLevel("Level", level); };
  });
}

}  // namespace hf
