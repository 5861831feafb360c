#pragma once
// The duel rooms "Main/Rooms/<id>": the own room and the other player's,
// listened to while a duel may come or runs, made anew, set available or busy,
// removed. The database component's room members forward here.
#include <cstdint>
#include <string>

#include "core/db_parts.hpp"
#include "platform/database/database.hpp"

namespace hf {

class DBManager;

class RoomStore final : public parts::Rooms {
 public:
  explicit RoomStore(DBManager& db) : db_(db) {}
  void RegisterRoomOperations() override;
  void OpenListenRoom() override;
  void CloseListenRoom() override;
  void OpenListenOPRoom() override;
  void CloseListenOPRoom() override;
  void ListenRoom(const db::ValueEvent& args) override;
  void CreateRoom() override;
  void MakeRoomAvailable(int32_t ind) override;
  void RemoveRoom() override;
  void RemoveRoomSpecific(const std::string& room) override;

 private:
  // The own room back to its owner's keys at `state`, whatever invitation
  // was written into it.
  void RestoreOwnRoom(int32_t state);

  DBManager& db_;
  db::ListenerId myRoomListener_ = 0;
  db::ListenerId roomListener_ = 0;
};

}  // namespace hf
