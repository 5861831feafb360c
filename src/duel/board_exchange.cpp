// The duel board's exchange on the database component: loading the board
// at the duel start, posting the player's results and ready flag, fetching
// the opponent's half, and resetting the room with a fresh board.
#include "duel/board_exchange.hpp"

#include <algorithm>
#include <mutex>

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/room_data.hpp"
#include "core/user_data.hpp"
#include "duel/board.hpp"
#include "duel/oyun_sonu_duel.hpp"
#include "duel/room_record.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {
namespace {

// The duel room's node, or nothing before the roots are open or for an id
// that is no room key (ids also come out of records other clients write).
std::optional<db::Reference> DuelRoom(const DBManager& db, const std::string& id) {
  if (!db.rootsOpen || !duel::IsRoomKey(id)) return std::nullopt;
  return db.appDatabase.Child("Rooms").Child(id);
}

std::string RoomIdNow() {
  const RoomData* r = RoomData::Instance();
  return r ? r->roomId : std::string();
}

}  // namespace

void BoardExchange::SetJsons() {
  {
    std::lock_guard lock(db_.listsLock);
    db_.quizInfos.clear();
  }
  auto ref = DuelRoom(db_, RoomIdNow());
  if (!ref) {
    log::Info("SetJsons: no duel room");
    return;
  }
  ref->Child("Board").Get([this](const db::ReadResult& r) {
    if (!r.ok()) {
      log::Info("faulted");
      return;
    }
    const std::vector<int32_t> board = duel::ReadBoard(r.snapshot);
    for (int32_t v : board) log::Info(" " + std::to_string(v));
    std::lock_guard lock(db_.listsLock);
    db_.quizInfos = board;
  });
}

void BoardExchange::SendDuelRecords() {
  const RoomData* room = RoomData::Instance();
  auto ref = DuelRoom(db_, room ? room->roomId : std::string());
  if (!ref) {
    log::Info("SendDuelRecords: no duel room");
    return;
  }
  std::vector<int32_t> points;
  {
    std::lock_guard lock(db_.listsLock);
    points.assign(db_.quizInfos.begin(), db_.quizInfos.begin() + std::min<size_t>(db_.quizInfos.size(), duel::kPlayed));
  }
  const int32_t sure = WordScramble::main ? WordScramble::main->sureBonusu : 0;
  ref->Child("Board").UpdateChildren(duel::PostedResults(room->playerId, points, sure));
  // The ready flag only after the results.
  Defer<&DBManager::ReadySend>(&db_, 1);
}

void BoardExchange::ReadySend() { SetReady("true"); }

void BoardExchange::SetReady(const std::string& booll) {
  const RoomData* room = RoomData::Instance();
  if (!room) return;
  db::Value update = db::Value::object();
  if (room->playerId == "PlayerA") update["PlayerAReady"] = booll;
  if (room->playerId == "PlayerB") update["PlayerBReady"] = booll;
  if (update.empty()) return;
  if (auto ref = DuelRoom(db_, room->roomId)) ref->UpdateChildren(std::move(update));
}

void BoardExchange::SetOtherInfos() {
  const RoomData* room = RoomData::Instance();
  if (db_.isBot == 0 && room) {
    const std::string slot = room->playerId;
    if (auto ref = DuelRoom(db_, room->roomId)) {
      ref->Child("Board").Get([this, slot](const db::ReadResult& r) {
        if (!r.ok()) {
          log::Info("faulted");
          return;
        }
        const duel::OpponentHalf half = duel::ReadOpponentHalf(r.snapshot, slot);
        for (int32_t v : half.points) log::Info(" " + std::to_string(v));
        std::lock_guard lock(db_.listsLock);
        db_.quizInfos.resize(std::max<size_t>(db_.quizInfos.size(), duel::kBoardSize), 0);
        for (size_t i = 0; i < half.points.size(); ++i) db_.quizInfos[duel::kPlayed + i] = half.points[i];
        if (half.points.size() == static_cast<size_t>(duel::kPlayed) && half.sure) db_.opSure = *half.sure;
      });
    }
  }
  // At once, without waiting for the read: the screen shows the opponent's
  // half a fixed time later.
  if (auto* screen = engine::engine().FindObjectOfType<OyunSonuDuel>(true))
    screen->OpResult();
  else
    log::Info("SetOtherInfos: no duel result screen");
}

void BoardExchange::UpdateRoom() {
  const std::vector<int32_t> board = duel::DrawFreshBoard(duel::EngineDraw());
  {
    std::lock_guard lock(db_.listsLock);
    db_.quizInfos = board;
  }
  const UserData* u = UserData::Instance();
  auto ref = DuelRoom(db_, RoomIdNow());
  if (!u || !ref) return;
  ref->UpdateChildren(db::Value{{"PlayerA", u->username},
                                {"Board", duel::BoardValue(board)},
                                {"PlayerAReady", "false"},
                                {"PlayerBReady", "false"},
                                {"State", 0},
                                {"picA", u->profilePic},
                                {"lvlA", u->level},
                                {"isBotting", 0}});
}

void BoardExchange::UpdateRoomDetails() {
  RoomData* room = RoomData::Instance();
  const UserData* u = UserData::Instance();
  if (!room || !u) return;
  room->roomId = room->myRoomid;
  if (auto ref = DuelRoom(db_, room->roomId))
    ref->UpdateChildren(db::Value{{"PlayerA", u->username},
                                  {"PlayerAReady", "false"},
                                  {"PlayerBReady", "false"},
                                  {"State", 0},
                                  {"picA", u->profilePic},
                                  {"lvlA", u->level},
                                  {"isBotting", 0}});
}

void BoardExchange::SetJsons2() {
  const std::vector<int32_t> board = duel::DrawFreshBoard(duel::EngineDraw());
  std::lock_guard lock(db_.listsLock);
  db_.quizInfos = board;
}

void BoardExchange::UpdateRoomBot() { SetJsons2(); }

void BoardExchange::ChangeRoomJsons() {
  // A test board: five questions drawn from 4 to 10 and five from 1 to 179,
  // each five pairwise different.
  auto five = [](int lo, int hiExclusive) {
    std::vector<int32_t> out(duel::kPlayed, 0);
    for (int i = 0; i < duel::kPlayed; ++i) {
      int32_t v = 0;
      do {
        v = engine::engine().RandomRange(lo, hiExclusive);
      } while (std::find(out.begin(), out.end(), v) != out.end());
      out[i] = v;
    }
    return out;
  };
  std::vector<int32_t> board = five(4, 11);
  const std::vector<int32_t> rest = five(1, 180);
  board.insert(board.end(), rest.begin(), rest.end());
  if (auto ref = DuelRoom(db_, RoomIdNow())) ref->Child("Board").Set(duel::BoardValue(board));
}

void BoardExchange::SetResult(const std::string& winner) {
  if (auto ref = DuelRoom(db_, RoomIdNow())) ref->UpdateChildren(db::Value{{"Result", winner}});
}

void BoardExchange::CreateRoomBot(const std::string& botid, const std::string& botname, int32_t botind,
                                  int32_t botlevel) {
  if (!botid.empty()) {
    if (auto ref = DuelRoom(db_, botid))
      ref->UpdateChildren(db::Value{{"roomid", botid},
                                    {"PlayerA", botname},
                                    {"picA", botind},
                                    {"lvlA", botlevel},
                                    {"State", 0},
                                    {"isBotting", botlevel + 50},
                                    {"tarih", db_.todaysDate}});
  }
  // The player is handed the owner's slot again, except while its own
  // invitation to another player awaits the answer: an inviter plays
  // "PlayerB", and inviting leaves the lobby quiet enough for bots.
  if (RoomData* room = RoomData::Instance(); room && !IsDeferred<&DBManager::CancelInvite>(&db_))
    room->playerId = "PlayerA";
}

void BoardExchange::BotState(const std::string& name, int32_t state) {
  if (auto ref = DuelRoom(db_, name)) ref->Child("State").Set(state);
}

void BoardExchange::RegisterDuelResultOperations() {
  db_.Operation("SetJsons", [this] { SetJsons(); });
  db_.Operation("SendDuelRecords", [this] { SendDuelRecords(); });
  db_.Operation("ReadySend", [this] { ReadySend(); });
  db_.Operation("SetReady", [this](const engine::Args& a) { SetReady(a.empty() ? std::string() : a[0]); });
  db_.Operation("SetOtherInfos", [this] { SetOtherInfos(); });
  db_.Operation("UpdateRoom", [this] { UpdateRoom(); });
  db_.Operation("UpdateRoomDetails", [this] { UpdateRoomDetails(); });
  db_.Operation("SetJsons2", [this] { SetJsons2(); });
  db_.Operation("UpdateRoomBot", [this] { UpdateRoomBot(); });
  db_.Operation("ChangeRoomJsons", [this] { ChangeRoomJsons(); });
  db_.Operation("SetResult", [this](const engine::Args& a) { SetResult(a.empty() ? std::string() : a[0]); });
  db_.Operation("BotState", [this](const engine::Args& a) {
    if (a.size() >= 2) BotState(a[0], std::atoi(a[1].c_str()));
  });
  db_.Operation("DuelLeft", [this] { db_.DuelLeft(); });
  db_.Operation("DuelLeft2", [this] { db_.DuelLeft2(); });
  db_.Operation("DuelLeftOnline", [this] { db_.DuelLeftOnline(); });
  db_.Operation("DuelLeftOnline2", [this] { db_.DuelLeftOnline2(); });
}

}  // namespace hf
