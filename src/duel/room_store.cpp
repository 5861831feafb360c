// The database component's duel-room operations: the own room's creation,
// state and removal, and the two room listeners with the handler they share.
#include "duel/room_store.hpp"

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/user_data.hpp"
#include "duel/board.hpp"
#include "duel/oyun_sonu_duel.hpp"
#include "duel/room_record.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

// Runs the operation of `Step` that another part of the duel provides (the
// board exchange, the results); says so in the log while it is missing.
template <auto Step>
void RunDuelStep(engine::Component* c) {
  if (!c) return;
  const std::string name = OperationName<Step>();
  if (!c->RunOperation(name)) log::Warning("duel step " + name + " is not available");
}

}  // namespace

void RoomStore::RegisterRoomOperations() {
  db_.Operation("OpenListenRoom", [this] { OpenListenRoom(); });
  db_.Operation("CloseListenRoom", [this] { CloseListenRoom(); });
  db_.Operation("OpenListenOPRoom", [this] { OpenListenOPRoom(); });
  db_.Operation("CloseListenOPRoom", [this] { CloseListenOPRoom(); });
  db_.Operation("CreateRoom", [this] { CreateRoom(); });
  db_.Operation("MakeRoomAvailable", [this](const engine::Args& a) {
    if (!a.empty()) MakeRoomAvailable(std::atoi(a[0].c_str()));
  });
  db_.Operation("RemoveRoom", [this] { RemoveRoom(); });
  db_.Operation("RemoveRoomSpecific", [this](const engine::Args& a) { RemoveRoomSpecific(a.empty() ? "" : a[0]); });
  db_.Operation("LobbyStart", [this] { db_.LobbyStart(); });
  db_.Operation("GetRoomList", [this] { db_.GetRoomList(); });
  db_.Operation("ClearRoom", [this] { db_.ClearRoom(); });
  db_.Operation("OpenListenLobby", [this] { db_.OpenListenLobby(); });
  db_.Operation("OpenListenLobby2", [this] { db_.OpenListenLobby2(); });
  db_.Operation("CloseListenLobby", [this] { db_.CloseListenLobby(); });
  db_.Operation("UpdateRoomName", [this] { db_.UpdateRoomName(); });
  db_.Operation("UpdateRoompic", [this] { db_.UpdateRoompic(); });
  db_.Operation("SendInvite", [this](const engine::Args& a) {
    if (!a.empty()) db_.SendInvite(a[0], a.size() > 1 ? std::atoi(a[1].c_str()) : 1);
  });
  db_.Operation("CancelInvite", [this] { db_.CancelInvite(); });
  db_.Operation("AcceptInvite",
                [this](const engine::Args& a) { db_.AcceptInvite(!a.empty() && (a[0] == "true" || a[0] == "1")); });
  db_.Operation("GetOtherUserInformation", [this] { db_.GetOtherUserInformation(); });
}

// ----- listeners

void RoomStore::OpenListenRoom() {
  RoomData* room = RoomData::Instance();
  if (!db_.rootsOpen || !room || !duel::IsRoomKey(room->myRoomid)) return;
  // A listener on an earlier own room goes first: one own-room listener at a time.
  CloseListenRoom();
  db_.myRoomRef = db_.appDatabase.Child("Rooms").Child(room->myRoomid);
  engine::Ref<DBManager> self(&db_);
  myRoomListener_ = db_.myRoomRef->AddValueListener([self](const db::ValueEvent& e) {
    if (self) self->ListenRoom(e);
  });
}

void RoomStore::CloseListenRoom() {
  if (db_.myRoomRef && myRoomListener_) db_.myRoomRef->RemoveValueListener(myRoomListener_);
  myRoomListener_ = 0;
  db_.myRoomRef.reset();
}

void RoomStore::OpenListenOPRoom() {
  RoomData* room = RoomData::Instance();
  if (!db_.rootsOpen || !room || room->roomId == room->myRoomid) return;
  if (!duel::IsRoomKey(room->roomId)) {
    log::Warning("not a room id: " + room->roomId);
    return;
  }
  CloseListenOPRoom();
  db_.roomRef = db_.appDatabase.Child("Rooms").Child(room->roomId);
  engine::Ref<DBManager> self(&db_);
  roomListener_ = db_.roomRef->AddValueListener([self](const db::ValueEvent& e) {
    if (self) self->ListenRoom(e);
  });
}

void RoomStore::CloseListenOPRoom() {
  RoomData* room = RoomData::Instance();
  if (room && room->roomId == room->myRoomid) return;
  if (db_.roomRef && roomListener_) db_.roomRef->RemoveValueListener(roomListener_);
  roomListener_ = 0;
  db_.roomRef.reset();
}

void RoomStore::ListenRoom(const db::ValueEvent& args) {
  // 1.
  if (!args.ok()) {
    log::Error(args.error);
    return;
  }
  // 2. A removed room.
  const db::Snapshot& s = args.snapshot;
  if (!s.Exists()) return;
  RoomData* room = RoomData::Instance();
  UserData* u = UserData::Instance();
  if (!room || !u) return;
  // 3.
  const std::string aReady = duel::RoomFlag(s, "PlayerAReady");
  const std::string bReady = duel::RoomFlag(s, "PlayerBReady");
  const std::optional<int32_t> state = duel::RoomInt(s, "State");
  if (!state) {
    log::Warning("room " + s.Key() + ": no whole-number State; report ignored");
    return;
  }
  LoginManager* lm = LoginManager::instance;
  // 4.
  switch (*state) {
    case 1: {
      const std::string name = duel::RoomFlag(s, "PlayerA");
      if (name == u->username) break;
      // Only an invitation into the own room is this player's: the other
      // room's listener hears what anybody else writes there.
      if (s.Key() != room->myRoomid) break;
      const std::optional<int32_t> pic = duel::RoomInt(s, "picA");
      const std::optional<int32_t> lvl = duel::RoomInt(s, "lvlA");
      const std::optional<std::string> from = duel::RoomText(s, "roomid");
      if (!pic || !lvl || !from) {
        log::Warning("room " + s.Key() + ": invitation without a whole-number picA and lvlA and a roomid; ignored");
        return;
      }
      // While a rematch asked on the result screen waits, the invitation is
      // either the other player's crossing request or nobody's business.
      OyunSonuDuel* result = OyunSonuDuel::Up();
      const OyunSonuDuel::Crossing crossing = result ? result->CrossedInvitation(*from, name) : OyunSonuDuel::Crossing::None;
      if (crossing == OyunSonuDuel::Crossing::Wipe) {
        RestoreOwnRoom(result->OwnRoomStateWhileAsking());
        break;
      }
      // The result screen's room reset, if still due, keeps the invitation.
      if (auto* screen = engine::engine().FindObjectOfType<OyunSonuDuel>(true)) screen->InvitationHeard();
      room->_otherUsername = name;
      room->_otherUserPic = *pic;
      room->_otherLevel = *lvl;
      room->_otherUserId = *from;
      room->roomId = room->myRoomid;
      if (crossing == OyunSonuDuel::Crossing::Accept) {
        if (lm) lm->AnswerInvite(true);
        break;
      }
      if (lm) lm->InviteReceived();
      break;
    }
    case 2:
      if (room->roomId == room->myRoomid) {
        // The owner declined (or let the invitation run out): the room reopens.
        if (db_.rootsOpen && duel::IsRoomKey(room->roomId))
          db_.appDatabase.Child("Rooms")
              .Child(room->roomId)
              .UpdateChildren(db::Value{{"PlayerA", u->username},
                                        {"PlayerAReady", "false"},
                                        {"PlayerBReady", "false"},
                                        {"State", 0},
                                        {"picA", u->profilePic},
                                        {"lvlA", u->level},
                                        {"isBotting", 0}});
      } else if (lm) {
        lm->DuelInviteRejected();
      }
      room->_otherUsername = u->username;
      room->_otherUserPic = u->profilePic;
      break;
    case 3:
      // A start already under way (a repeated report of the same answer)
      // is not started again: it would charge the entry twice.
      if (lm && lm->DuelStartUnderWay()) break;
      RunDuelStep<&DBManager::SetJsons>(&db_);
      if (lm) lm->DuelStarting();
      break;
    case 4:
      RunDuelStep<&DBManager::SetOtherInfos>(&db_);
      if (db_.rootsOpen && duel::IsRoomKey(room->roomId))
        db_.appDatabase.Child("Rooms").Child(room->roomId).Child("State").Set(5);
      break;
    case 6:
      if (duel::RoomFlag(s, "PlayerA") != u->username) RunDuelStep<&LoginManager::OpDuelLeft>(lm);
      CloseListenOPRoom();
      break;
    default:
      break;
  }
  // 5. Both ready: the opponent's results are requested once per duel.
  if (aReady == "true" && bReady == "true" && !db_.isOpResultGot) {
    db_.isOpResultGot = true;
    RunDuelStep<&DBManager::SetOtherInfos>(&db_);
  }
}

// ----- the own room

void RoomStore::CreateRoom() {
  RoomData* room = RoomData::Instance();
  UserData* u = UserData::Instance();
  if (!db_.rootsOpen || !room || !u) return;
  db::Reference rooms = db_.appDatabase.Child("Rooms");
  // 1. The previous own room goes.
  if (!room->myRoomid.empty()) RemoveRoomSpecific(room->myRoomid);
  // 2.
  db::Reference fresh = rooms.Push();
  room->roomId = fresh.Key();
  room->myRoomid = fresh.Key();
  // 3. and 4.
  fresh.UpdateChildren(db::Value{{"roomid", fresh.Key()},
                                 {"PlayerA", u->username},
                                 {"Board", duel::BoardValue(db_.indexsSoru)},
                                 {"PlayerAReady", "false"},
                                 {"PlayerBReady", "false"},
                                 {"picA", u->profilePic},
                                 {"lvlA", u->level},
                                 {"State", 0},
                                 {"isBotting", 0},
                                 {"tarih", db_.todaysDate}});
  // 5.
  room->playerId = "PlayerA";
  // 6.
  Defer<&DBManager::OpenListenRoom>(&db_, 0.5);
}

void RoomStore::RestoreOwnRoom(int32_t state) {
  UserData* u = UserData::Instance();
  RoomData* room = RoomData::Instance();
  if (!u || !room || !db_.rootsOpen || !duel::IsRoomKey(room->myRoomid)) return;
  // The invitation's keys give way to the owner's own, so that nothing of it
  // is left to be listed or answered later.
  db_.appDatabase.Child("Rooms").Child(room->myRoomid).UpdateChildren(db::Value{{"roomid", room->myRoomid},
                                                                               {"PlayerA", u->username},
                                                                               {"PlayerAReady", "false"},
                                                                               {"PlayerBReady", "false"},
                                                                               {"picA", u->profilePic},
                                                                               {"lvlA", u->level},
                                                                               {"isBotting", 0},
                                                                               {"State", state}});
}

void RoomStore::MakeRoomAvailable(int32_t ind) {
  UserData* u = UserData::Instance();
  RoomData* room = RoomData::Instance();
  if (!u || u->level < 10 || !room || !db_.rootsOpen) return;
  if (!duel::IsRoomKey(room->myRoomid)) return;
  db_.appDatabase.Child("Rooms").Child(room->myRoomid).Child("State").Set(ind);
}

void RoomStore::RemoveRoom() {
  if (RoomData* room = RoomData::Instance()) RemoveRoomSpecific(room->roomId);
}

void RoomStore::RemoveRoomSpecific(const std::string& id) {
  if (!db_.rootsOpen) return;
  if (!duel::IsRoomKey(id)) {
    if (!id.empty()) log::Warning("not a room id: " + id);
    return;
  }
  db_.appDatabase.Child("Rooms").Child(id).Remove();
}

}  // namespace hf
