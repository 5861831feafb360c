/*
 * Writes a room's State value to the database, only from level 10 up and with a room id set.
 */
#include "core/db_manager.hpp"
#include "core/user_data.hpp"
#include "platform/database/value.hpp"

namespace hf {

void DBManager::MakeRoomAvailable(int32_t ind) {
  UserData* u = UserData::Instance();
  if (!u || u->level < 10 || myRoomid.empty() || !rootsOpen) return;
  appDatabase.Child("Rooms").Child(myRoomid).Child("State").Set(ind);
}

}  // namespace hf
