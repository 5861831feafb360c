// The duel's end in the database: booking the verdict once, and the duel feed.
#include "duel/duel_results.hpp"

#include <mutex>

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/screen.hpp"
#include "core/user_data.hpp"
#include "duel/duel_result_rules.hpp"
#include "duel/room_record.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {

bool DuelResults::DuelBooked() const {
  const UserData* u = UserData::Instance();
  return u && db_.bookedDuel == u->duelSayisi && db_.bookedUser == u->userId;
}

void DuelResults::CloseDuelBooking() {
  if (const UserData* u = UserData::Instance()) {
    db_.bookedDuel = u->duelSayisi;
    db_.bookedUser = u->userId;
  }
}

bool DuelResults::BookDuel(duel::Verdict v) {
  UserData* u = UserData::Instance();
  if (!u || DuelBooked()) return false;
  CloseDuelBooking();
  duel::ApplyVerdict(*u, v);
  db_.SendDuelScore();
  return true;
}

void DuelResults::SendDuel(const std::string& duel) {
  if (!db_.rootsOpen) {
    log::Info("SendDuel: the database is not open");
    return;
  }
  db_.appDatabase.Child("Events").Child("Duels").Get([this, duel](const db::ReadResult& r) {
    std::vector<std::string> read;
    if (r.ok()) {
      read.resize(5);
      for (int k = 0; k < 5; ++k) {
        // A slot that is no line (an object) reads as empty.
        const db::Value& v = r.snapshot.Child(std::to_string(k)).GetValue();
        read[k] = v.is_object() ? std::string() : db::ToText(v);
      }
    } else {
      log::Info("faulted");
    }
    // Shifted and written on the frame thread; after a failed read the copy
    // this device holds is shifted.
    db_.ToFrame([this, duel, read] {
      db::Value update = db::Value::object();
      {
        std::lock_guard lock(db_.listsLock);
        if (!read.empty()) db_.duels = read;
        db_.duels.resize(5);
        for (int k = 4; k > 0; --k) db_.duels[k] = db_.duels[k - 1];
        db_.duels[0] = duel;
        for (int k = 0; k < 5; ++k) update[std::to_string(k)] = db_.duels[k];
      }
      if (db_.rootsOpen) db_.appDatabase.Child("Events").Child("Duels").UpdateChildren(std::move(update));
    });
  });
}

namespace {

// The leave written into the duel room: the leaver's name with State 6.
void WriteLeave(const DBManager& db) {
  const RoomData* room = RoomData::Instance();
  const UserData* u = UserData::Instance();
  if (!db.rootsOpen || !room || !u || !duel::IsRoomKey(room->roomId)) return;
  db.appDatabase.Child("Rooms").Child(room->roomId).UpdateChildren(db::Value{{"PlayerA", u->username}, {"State", 6}});
}

}  // namespace

void DuelResults::DuelLeft() {
  if (LoginManager* lm = LoginManager::instance) {
    SetActive(lm->bgUyariPanel, true);
    SetActive(lm->duelLostPanel, true);
    if (lm->duelLostPanel) lm->duelLostPanel->SetAsLastSibling();  // above the backdrop
  }
  WriteLeave(db_);
  // The loss booked at the start stands; the abandoned puzzle ends here.
  CloseDuelBooking();
  if (WordScramble::main) WordScramble::main->StopDuel();
  Defer<&DBManager::DuelLeft2>(&db_, 1);
}

void DuelResults::DuelLeft2() {
  if (const RoomData* room = RoomData::Instance()) db_.RemoveRoomSpecific(room->myRoomid);
}

void DuelResults::DuelLeftOnline() {
  WriteLeave(db_);
  CloseDuelBooking();
  Defer<&DBManager::DuelLeftOnline2>(&db_, 0.5);
}

void DuelResults::DuelLeftOnline2() {
  // The player's own room opens again with a fresh board (the own room id
  // stays the own one, also for the player who was invited elsewhere).
  if (RoomData* room = RoomData::Instance()) room->roomId = room->myRoomid;
  db_.UpdateRoom();
}

}  // namespace hf
