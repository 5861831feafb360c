#pragma once
// The signed-in player's record "Main/Scores/<uid>": loaded into the player
// state, created for a new player, its picture and duel score written, and the
// account's data deleted. The database component's record members forward
// here.
#include <cstdint>
#include <string>

#include "core/db_parts.hpp"

namespace hf {

class DBManager;

class PlayerRecordStore final : public parts::PlayerRecords {
 public:
  explicit PlayerRecordStore(DBManager& db) : db_(db) {}
  void GetUserInformation() override;
  void CreateUser(const std::string& name) override;
  void ProfilResmiGuncelle() override;
  void SendDuelScore() override;
  void DeleteAccount() override;

 private:
  DBManager& db_;
  // The run's first record read or creation has happened: only that one
  // compares the record's name with the one the save file kept.
  bool startNameChecked_ = false;
};

}  // namespace hf
