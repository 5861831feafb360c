#pragma once
// The lobby's side of the rooms: the list of open rooms read and cleaned, the
// lobby listener, and the own room's name and picture kept up to date. The
// database component's lobby members forward here.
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

 private:
  DBManager& db_;
  db::ListenerId lobbyListener_ = 0;
};

}  // namespace hf
