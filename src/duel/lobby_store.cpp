// The database component's lobby operations: the room list with its
// clean-up of the shared room table, the lobby listener, and the own room's
// name and picture.
#include "duel/lobby_store.hpp"

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/room_data.hpp"
#include "core/user_data.hpp"
#include "duel/lobby.hpp"
#include "duel/room_record.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

#include <algorithm>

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
  if (!lvl || !pic || !state || !bot) return {std::nullopt, "", "lvlA, picA, State or isBotting is not a whole number"};
  return {Room(child.Key(), duel::RoomFlag(child, "PlayerA"), *lvl, *pic, *state, *bot), "", ""};
}

}  // namespace

void LobbyStore::LobbyStart() {
  std::lock_guard lock(db_.listsLock);
  db_.quizInfos.clear();
}

db::Query LobbyStore::OpenRooms() const {
  return db_.appDatabase.Child("Rooms").OrderByChild("State").EqualTo(0).LimitToFirst(
      kListedRooms + passedOver_.load(std::memory_order_acquire));
}

void LobbyStore::PassedOver(std::size_t rooms) {
  rooms = std::min(rooms, kMostPassedOver);
  if (passedOver_.exchange(rooms, std::memory_order_acq_rel) == rooms) return;
  // The listener follows on the frame thread, where it lives.
  engine::Ref<DBManager> self(&db_);
  db_.ToFrame([this, self] {
    if (!self || !db_.lobbyRef || listenedPassedOver_ == passedOver_.load(std::memory_order_acquire)) return;
    OpenListenLobby2();
  });
}

void LobbyStore::GetRoomList() {
  RoomData* room = RoomData::Instance();
  if (!room) return;
  const uint64_t listing = room->BeginRoomList();
  if (!db_.rootsOpen) return;
  const std::string today = db_.DBready.load(std::memory_order_acquire) ? db_.todaysDate : std::string();
  db::Reference rooms = db_.appDatabase.Child("Rooms");
  engine::Ref<RoomData> target(room);
  engine::Ref<DBManager> self(&db_);
  OpenRooms().Get([this, self, target, listing, today, rooms](const db::ReadResult& r) {
    // On the service's thread: the list is built here and handed over whole.
    if (!r.ok()) {
      log::Info("get room list faulted");
      return;
    }
    std::vector<Room> list;
    std::size_t passedOver = 0;
    for (const db::Snapshot& child : r.snapshot.Children()) {
      Listed l = ListRoom(child, today);
      if (l.room) {
        list.push_back(std::move(*l.room));
        log::Info("xxxxxxxxxxxxxxxxxxxx");
      } else if (!l.skipped.empty()) {
        log::Warning("room " + child.Key() + " not listed: " + l.skipped);
        ++passedOver;
      } else {
        log::Info("room " + child.Key() + " removed: " + l.removal);
        rooms.Child(child.Key()).Remove();
      }
    }
    if (RoomData* room = target.get()) room->FinishRoomList(listing, std::move(list));
    if (self) PassedOver(passedOver);
  });
}

void LobbyStore::CleanRoomTable() {
  if (!db_.rootsOpen || cleaned_.load(std::memory_order_acquire) || cleaning_.exchange(true)) return;
  const bool dayKnown = db_.DBready.load(std::memory_order_acquire);
  const std::string today = dayKnown ? db_.todaysDate : std::string();
  db::Reference rooms = db_.appDatabase.Child("Rooms");
  engine::Ref<DBManager> self(&db_);
  rooms.Get([this, self, rooms, today, dayKnown](const db::ReadResult& r) {
    // On the service's thread; this store lives as long as the database
    // component, which `self` tells is still there.
    if (!self) return;
    cleaning_.store(false, std::memory_order_release);
    if (!r.ok()) {
      log::Info("get room list faulted");
      return;
    }
    for (const db::Snapshot& child : r.snapshot.Children()) {
      const Listed l = ListRoom(child, today);
      if (l.removal.empty()) continue;
      log::Info("room " + child.Key() + " removed: " + l.removal);
      rooms.Child(child.Key()).Remove();
    }
    // Without the day only the malformed rooms could go: the rest waits for
    // a visit that knows it.
    if (dayKnown) cleaned_.store(true, std::memory_order_release);
  });
}

void LobbyStore::ClearRoom() {
  if (!db_.rootsOpen) return;
  db::Reference rooms = db_.appDatabase.Child("Rooms");
  rooms.OrderByChild("State").EqualTo(0).Get([rooms](const db::ReadResult& r) {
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

void LobbyStore::OpenListenLobby() {
  CloseListenLobby();
  Defer<&DBManager::OpenListenLobby2>(&db_, 0.5);
}

void LobbyStore::OpenListenLobby2() {
  if (!db_.rootsOpen) return;
  // One lobby listener at a time, however often the lobby was opened.
  if (db_.lobbyRef) CloseListenLobby();
  CleanRoomTable();
  listenedPassedOver_ = passedOver_.load(std::memory_order_acquire);
  db_.lobbyRef = OpenRooms();
  engine::Ref<DBManager> self(&db_);
  lobbyListener_ = db_.lobbyRef->AddValueListener([self](const db::ValueEvent& e) {
    if (self) self->ListenLobby(e);
  });
  log::Info("Lobby Listen Opened!");
}

void LobbyStore::CloseListenLobby() {
  CancelDeferred<&DBManager::OpenListenLobby2>(&db_);
  if (!db_.lobbyRef) return;
  if (lobbyListener_) db_.lobbyRef->RemoveValueListener(lobbyListener_);
  lobbyListener_ = 0;
  db_.lobbyRef.reset();
  log::Info("Lobby Listen Closed!");
}

void LobbyStore::ListenLobby(const db::ValueEvent& args) {
  if (!args.ok()) {
    log::Error(args.error);
    return;
  }
  if (Lobby* lobby = engine::engine().FindObjectOfType<Lobby>()) lobby->RefreshList();
  log::Info("Lobby Listen Started!");
}

void LobbyStore::UpdateRoomName() {
  RoomData* room = RoomData::Instance();
  UserData* u = UserData::Instance();
  if (!db_.rootsOpen || !room || !u || !duel::IsRoomKey(room->myRoomid)) return;
  db_.appDatabase.Child("Rooms").Child(room->myRoomid).Child("PlayerA").Set(u->username);
}

void LobbyStore::UpdateRoompic() {
  RoomData* room = RoomData::Instance();
  UserData* u = UserData::Instance();
  if (!db_.rootsOpen || !room || !u || !duel::IsRoomKey(room->myRoomid)) return;
  db_.appDatabase.Child("Rooms").Child(room->myRoomid).Child("picA").Set(u->profilePic);
}

}  // namespace hf
