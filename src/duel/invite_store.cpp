// The database component's invitation operations.
#include "duel/invite_store.hpp"

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/user_data.hpp"
#include "duel/duel_result_rules.hpp"
#include "duel/lobby.hpp"
#include "duel/room_record.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

namespace hf {

void InviteStore::SendInvite(const std::string& roomId, int32_t first) {
  RoomData* room = RoomData::Instance();
  UserData* u = UserData::Instance();
  if (!room || !u) return;
  if (!duel::IsRoomKey(roomId)) {
    log::Warning("not a room id: " + roomId);
    return;
  }
  // 1. The inviter listens to the invited player's room.
  db_.OpenListenOPRoom();
  // 2. Its own room is busy; but a rematch asked on the result screen
  // (`first` 0) whose request gives way when both players ask at once keeps
  // its room open, so that the other's request, which stands, finds it open.
  if (first != 0 || duel::RematchStands(room->myRoomid, roomId)) db_.MakeRoomAvailable(5);
  // 3.
  if (db_.rootsOpen)
    db_.appDatabase.Child("Rooms").Child(roomId).UpdateChildren(db::Value{{"roomid", room->myRoomid},
                                                                          {"PlayerA", u->username},
                                                                          {"State", 1},
                                                                          {"picA", u->profilePic},
                                                                          {"PlayerAReady", "false"},
                                                                          {"PlayerBReady", "false"},
                                                                          {"lvlA", u->level},
                                                                          {"isBotting", 0}});
  // 4. The inviter gives up after 10 s.
  CancelDeferred<&DBManager::CancelInvite>(&db_);
  Defer<&DBManager::CancelInvite>(&db_, Lobby::kInviteAnswerSeconds);
}

void InviteStore::CancelInvite() {
  if (LoginManager* lm = LoginManager::instance) lm->CancelInvite();
  db_.MakeRoomAvailable(0);
}

void InviteStore::AcceptInvite(bool isAccepted) {
  RoomData* room = RoomData::Instance();
  if (!db_.rootsOpen || !room || !duel::IsRoomKey(room->roomId)) return;
  db_.appDatabase.Child("Rooms").Child(room->roomId).Child("State").Set(isAccepted ? 3 : 2);
}

void InviteStore::DuelAgainst(int32_t botting) {
  db_.isBot = botting;
  db_.isBottingBool = botting != 0;
}

void InviteStore::GetOtherUserInformation() {
  log::Info("GetOtherUserInformation methodu çalıştı!");
  RoomData* room = RoomData::Instance();
  if (!db_.rootsOpen || !room) return;
  if (!duel::IsRoomKey(room->_otherUserId)) {
    log::Warning("not a record key: " + room->_otherUserId);
    return;
  }
  engine::Ref<RoomData> target(room);
  db_.appDatabase.Child("Scores").Child(room->_otherUserId).Get([this, target](const db::ReadResult& r) {
    if (!r.ok()) {
      log::Info("faulted");
      return;
    }
    const auto name = duel::RoomText(r.snapshot, "Name");
    const auto score = duel::RoomInt(r.snapshot, "1v1AT");
    const auto pic = duel::RoomInt(r.snapshot, "Profile");
    if (!name || !score || !pic) return;
    // Read on the service's thread; stored on the frame thread.
    db_.ToFrame([target, name = *name, score = *score, pic = *pic] {
      if (!target) return;
      target->_otherUsername = name;
      target->_otherScore = score;
      target->_otherUserPic = pic;
    });
  });
}

}  // namespace hf
