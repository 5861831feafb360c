#pragma once
// The lobby's side of the rooms: the list of open rooms read and cleaned, the
// lobby listener, and the own room's name and picture kept up to date. The
// database component's lobby members forward here.
//
// The lobby reads and listens to the open rooms only: the rooms at State 0,
// the first kListedRooms in key order, a selection the store keeps as the
// table changes (a room leaving State 0 leaves it, the next one comes in).
// The list shows at most nine of them (Lobby::RoomAc). Whatever a change
// does elsewhere in the table costs the lobby nothing. Open rooms of today
// that cannot be listed (another client wrote a level or picture that is no
// whole number) are passed over and kept: the lobby then reads as many more,
// up to kMostPassedOver, so that they hide nobody's room behind them. The shared table's
// clean-up of malformed and out-of-date rooms is made on the rooms listed,
// at every listing, and on the whole table once a run, at the first lobby
// visit that knows the day (CleanRoomTable).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/db_parts.hpp"
#include "platform/database/database.hpp"

namespace hf {

class DBManager;

class LobbyStore final : public parts::LobbyRooms {
 public:
  explicit LobbyStore(DBManager& db) : db_(db) {}
  void LobbyStart() override;
  void GetRoomList() override;
  void ClearRoom() override;
  void OpenListenLobby() override;
  void OpenListenLobby2() override;
  void CloseListenLobby() override;
  void ListenLobby(const db::ValueEvent& args) override;
  void UpdateRoomName() override;
  void UpdateRoompic() override;

  // How many open rooms the lobby reads: the nine it may show and one more,
  // so that a full lobby is told from one of exactly nine.
  static constexpr std::size_t kListedRooms = 10;
  // How many rooms passed over the lobby reads past the ten, at most.
  static constexpr std::size_t kMostPassedOver = 40;
  // The lobby's selection of "Main/Rooms": the ten, and as many more as the
  // last listing passed over.
  db::Query OpenRooms() const;
  // Reads the whole table once and removes its malformed and out-of-date
  // rooms, as the listing would; once a run (again at the next visit when the
  // read failed or the day was not known yet).
  void CleanRoomTable();
  bool RoomTableCleaned() const { return cleaned_.load(std::memory_order_acquire); }

 private:
  DBManager& db_;
  db::ListenerId lobbyListener_ = 0;
  std::atomic<bool> cleaning_{false};  // a clean-up read is in flight
  std::atomic<bool> cleaned_{false};
  // Rooms the last listing passed over (any thread), and what the listener
  // attached was made for (frame thread).
  std::atomic<std::size_t> passedOver_{0};
  std::size_t listenedPassedOver_ = 0;
  // A listing passed over `rooms`: the listener is made again when that
  // changes what it selects.
  void PassedOver(std::size_t rooms);
};

}  // namespace hf
