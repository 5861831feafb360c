#pragma once
// The parts of the database component that subsystems above core carry out,
// as core sees them. DBManager keeps the names, fields and operations the
// game is known by; each of its members listed here forwards to the part
// that does the work, which its subsystem's installer puts in place as the
// component is made. A part lives as long as the component and reaches the
// component's fields through it; all run on the frame thread, except the
// completions they hand to it.
#include <cstdint>
#include <string>

namespace hf::db {
struct ValueEvent;
}
namespace hf::duel {
enum class Verdict : int;
}

namespace hf::parts {
// The campaign's writes into the player record (levels/level_records.hpp).
class LevelRecords {
 public:
  virtual ~LevelRecords() = default;
  virtual void SendLevel(const std::string& s1, int32_t s2) = 0;
  virtual void HakGonder() = 0;
};

// The marathon day tables and the info lines of the best players
// (social/marathon_table_store.hpp).
class MarathonTables {
 public:
  virtual ~MarathonTables() = default;
  virtual void SendScoreDaily() = 0;
  virtual void GetDailyUserRecord() = 0;
  virtual void MarathonInfo() = 0;
  virtual void MInfo2() = 0;
};

// The title and duel feeds, the game records and the login banner
// (social/title_feed.hpp).
class TitleFeed {
 public:
  virtual ~TitleFeed() = default;
  virtual void SendTitle() = 0;
  virtual void SendTitle2() = 0;
  virtual void GetCurrentAch() = 0;
  virtual void GetCurrentAch2() = 0;
  virtual void SendRecord(int32_t ind, int32_t record) = 0;
  virtual void CloseListenNotices() = 0;
};

// The yesterday leaders and the clean-up of the player records and day tables
// (social/leader_boards.hpp).
class Leaders {
 public:
  virtual ~Leaders() = default;
  virtual void YesterdayLead() = 0;
  virtual void Temizlik3() = 0;
};

// The name index: a new name's availability, its entry, its rebuild
// (account/name_index.hpp).
class NameIndex {
 public:
  virtual ~NameIndex() = default;
  virtual void UserCheck(const std::string& name) = 0;
  virtual void UserNotExists() = 0;
  virtual void AddUSer() = 0;
  virtual void test() = 0;
};

// The signed-in player's record: loaded, created, its picture, duel score and
// deletion (account/player_record_store.hpp).
class PlayerRecords {
 public:
  virtual ~PlayerRecords() = default;
  virtual void GetUserInformation() = 0;
  virtual void CreateUser(const std::string& name) = 0;
  virtual void ProfilResmiGuncelle() = 0;
  virtual void SendDuelScore() = 0;
  virtual void DeleteAccount() = 0;
};

// The duel rooms: the own room and the other room, their listeners, their
// making and removal (duel/room_store.hpp).
class Rooms {
 public:
  virtual ~Rooms() = default;
  virtual void RegisterRoomOperations() = 0;
  virtual void OpenListenRoom() = 0;
  virtual void CloseListenRoom() = 0;
  virtual void OpenListenOPRoom() = 0;
  virtual void CloseListenOPRoom() = 0;
  virtual void ListenRoom(const db::ValueEvent& args) = 0;
  virtual void CreateRoom() = 0;
  virtual void MakeRoomAvailable(int32_t ind) = 0;
  virtual void RemoveRoom() = 0;
  virtual void RemoveRoomSpecific(const std::string& room) = 0;
};

// The lobby: the room list, its listener, the own room's name and picture
// (duel/lobby_store.hpp).
class LobbyRooms {
 public:
  virtual ~LobbyRooms() = default;
  virtual void LobbyStart() = 0;
  virtual void GetRoomList() = 0;
  virtual void ClearRoom() = 0;
  virtual void OpenListenLobby() = 0;
  virtual void OpenListenLobby2() = 0;
  virtual void CloseListenLobby() = 0;
  virtual void ListenLobby(const db::ValueEvent& args) = 0;
  virtual void UpdateRoomName() = 0;
  virtual void UpdateRoompic() = 0;
};

// Invitations: sent, cancelled, answered, and the opponent read
// (duel/invite_store.hpp).
class Invitations {
 public:
  virtual ~Invitations() = default;
  virtual void SendInvite(const std::string& roomId, int32_t first) = 0;
  virtual void CancelInvite() = 0;
  virtual void AcceptInvite(bool isAccepted) = 0;
  virtual void DuelAgainst(int32_t botting) = 0;
  virtual void GetOtherUserInformation() = 0;
};

// The board of a new own room (duel/board_store.hpp).
class Boards {
 public:
  virtual ~Boards() = default;
  virtual void DrawRoomBoard() = 0;
};

// The exchange inside a duel room: board, readiness, points, results, bot
// rooms, leaving (duel/board_exchange.hpp).
class Exchange {
 public:
  virtual ~Exchange() = default;
  virtual void SetJsons() = 0;
  virtual void SendDuelRecords() = 0;
  virtual void ReadySend() = 0;
  virtual void SetReady(const std::string& booll) = 0;
  virtual void SetOtherInfos() = 0;
  virtual void UpdateRoom() = 0;
  virtual void UpdateRoomDetails() = 0;
  virtual void SetJsons2() = 0;
  virtual void UpdateRoomBot() = 0;
  virtual void ChangeRoomJsons() = 0;
  virtual void SetResult(const std::string& winner) = 0;
  virtual void CreateRoomBot(const std::string& botid, const std::string& botname, int32_t botind,
                             int32_t botlevel) = 0;
  virtual void BotState(const std::string& name, int32_t state) = 0;
  virtual void RegisterDuelResultOperations() = 0;
};

// A duel's verdict booked once, and the duel feed (duel/duel_results.hpp).
class Results {
 public:
  virtual ~Results() = default;
  virtual bool DuelBooked() const = 0;
  virtual void CloseDuelBooking() = 0;
  virtual bool BookDuel(duel::Verdict v) = 0;
  virtual void SendDuel(const std::string& duel) = 0;
  virtual void DuelLeft() = 0;
  virtual void DuelLeft2() = 0;
  virtual void DuelLeftOnline() = 0;
  virtual void DuelLeftOnline2() = 0;
};

}  // namespace hf::parts
