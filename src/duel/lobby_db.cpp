// The database component's lobby operations: the room list with its
// clean-up of the shared room table, the lobby listener, and the own room's
// name and picture.
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/room_data.hpp"
#include "core/user_data.hpp"
#include "duel/lobby.hpp"
#include "duel/room_record.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

// What the listing makes of one room record.
struct Listed {
  std::optional<Room> room;  // listed
  std::string removal;       // why it is removed from the table ("" : kept)
  std::string skipped;       // why it is kept but not listed
};

Listed ListRoom(const db::Snapshot& child, const std::string& today) {
  if (!child.HasChild("isBotting") || !child.HasChild("PlayerA")) return {std::nullopt, "no isBotting or PlayerA", {}};
  if (!child.HasChild("tarih")) return {std::nullopt, "no tarih", {}};
  // Rooms are of one day. While this device does not know the day yet it
  // removes nobody's room for its date.
  if (!today.empty() && duel::RoomFlag(child, "tarih") != today) return {std::nullopt, "made on another day", {}};
  const auto lvl = duel::RoomInt(child, "lvlA");
  const auto pic = duel::RoomInt(child, "picA");
  const auto state = duel::RoomInt(child, "State");
  const auto bot = duel::RoomInt(child, "isBotting");
  // A record of today that cannot be listed is passed over and kept: it
  // neither hides the rooms after it nor is taken from its owner.
  if (!lvl || !pic || !state || !bot)
    return {std::nullopt, "", "lvlA, picA, State or isBotting is not a whole number"};
  return {Room(child.Key(), duel::RoomFlag(child, "PlayerA"), *lvl, *pic, *state, *bot), "", ""};
}

}  // namespace

void DBManager::LobbyStart() {
  std::lock_guard lock(listsLock);
  quizInfos.clear();
}

void DBManager::GetRoomList() {
  RoomData* room = RoomData::Instance();
  if (!room) return;
  const uint64_t listing = room->BeginRoomList();
  if (!rootsOpen) return;
  const std::string today = DBready.load(std::memory_order_acquire) ? todaysDate : std::string();
  db::Reference rooms = appDatabase.Child("Rooms");
  engine::Ref<RoomData> target(room);
  rooms.Get([target, listing, today, rooms](const db::ReadResult& r) {
    // On the service's thread: the list is built here and handed over whole.
    if (!r.ok()) {
      log::Info("get room list faulted");
      return;
    }
    std::vector<Room> list;
    for (const db::Snapshot& child : r.snapshot.Children()) {
      Listed l = ListRoom(child, today);
      if (l.room) {
        list.push_back(std::move(*l.room));
        log::Info("xxxxxxxxxxxxxxxxxxxx");
      } else if (!l.skipped.empty()) {
        log::Warning("room " + child.Key() + " not listed: " + l.skipped);
      } else {
        log::Info("room " + child.Key() + " removed: " + l.removal);
        rooms.Child(child.Key()).Remove();
      }
    }
    if (RoomData* room = target.get()) room->FinishRoomList(listing, std::move(list));
  });
}

void DBManager::ClearRoom() {
  if (!rootsOpen) return;
  db::Reference rooms = appDatabase.Child("Rooms");
  rooms.Get([rooms](const db::ReadResult& r) {
    if (!r.ok()) {
      log::Info("get room list faulted");
      return;
    }
    for (const db::Snapshot& child : r.snapshot.Children()) {
      const auto state = duel::RoomInt(child, "State");
      const auto bot = duel::RoomInt(child, "isBotting");
      if (state && *state == 0 && bot && *bot > 0) rooms.Child(child.Key()).Remove();
    }
  });
}

void DBManager::OpenListenLobby() {
  CloseListenLobby();
  Defer<&DBManager::OpenListenLobby2>(this, 0.5);
}

void DBManager::OpenListenLobby2() {
  if (!rootsOpen) return;
  // One lobby listener at a time, however often the lobby was opened.
  if (lobbyRef) CloseListenLobby();
  lobbyRef = appDatabase.Child("Rooms");
  engine::Ref<DBManager> self(this);
  lobbyListener_ = lobbyRef->AddValueListener([self](const db::ValueEvent& e) {
    if (self) self->ListenLobby(e);
  });
  log::Info("Lobby Listen Opened!");
}

void DBManager::CloseListenLobby() {
  CancelDeferred<&DBManager::OpenListenLobby2>(this);
  if (!lobbyRef) return;
  if (lobbyListener_) lobbyRef->RemoveValueListener(lobbyListener_);
  lobbyListener_ = 0;
  lobbyRef.reset();
  log::Info("Lobby Listen Closed!");
}

void DBManager::ListenLobby(const db::ValueEvent& args) {
  if (!args.ok()) {
    log::Error(args.error);
    return;
  }
  if (Lobby* lobby = engine::engine().FindObjectOfType<Lobby>()) lobby->RefreshList();
  log::Info("Lobby Listen Started!");
}

void DBManager::UpdateRoomName() {
  RoomData* room = RoomData::Instance();
  UserData* u = UserData::Instance();
  if (!rootsOpen || !room || !u || !duel::IsRoomKey(room->myRoomid)) return;
  appDatabase.Child("Rooms").Child(room->myRoomid).Child("PlayerA").Set(u->username);
}

void DBManager::UpdateRoompic() {
  RoomData* room = RoomData::Instance();
  UserData* u = UserData::Instance();
  if (!rootsOpen || !room || !u || !duel::IsRoomKey(room->myRoomid)) return;
  appDatabase.Child("Rooms").Child(room->myRoomid).Child("picA").Set(u->profilePic);
}

}  // namespace hf
