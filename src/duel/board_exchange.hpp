#pragma once
// The exchange inside the duel room "Main/Rooms/<roomId>": the board loaded,
// readiness, the own points posted and the other player's fetched, the room
// opened again, bot rooms, and leaving a running duel. The database
// component's exchange members forward here.
#include <cstdint>
#include <string>

#include "core/db_parts.hpp"

namespace hf {

class DBManager;

class BoardExchange final : public parts::Exchange {
 public:
  explicit BoardExchange(DBManager& db) : db_(db) {}
  void SetJsons() override;
  void SendDuelRecords() override;
  void ReadySend() override;
  void SetReady(const std::string& booll) override;
  void SetOtherInfos() override;
  void UpdateRoom() override;
  void UpdateRoomDetails() override;
  void SetJsons2() override;
  void UpdateRoomBot() override;
  void ChangeRoomJsons() override;
  void SetResult(const std::string& winner) override;
  void CreateRoomBot(const std::string& botid, const std::string& botname, int32_t botind, int32_t botlevel) override;
  void BotState(const std::string& name, int32_t state) override;
  void RegisterDuelResultOperations() override;

 private:
  DBManager& db_;
};

}  // namespace hf
