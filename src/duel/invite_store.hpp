#pragma once
// Invitations through the rooms: one sent into another room, cancelled,
// accepted or declined, and the other player's details read. The database
// component's invitation members forward here.
#include <cstdint>
#include <string>

#include "core/db_parts.hpp"

namespace hf {

class DBManager;

class InviteStore final : public parts::Invitations {
 public:
  explicit InviteStore(DBManager& db) : db_(db) {}
  void SendInvite(const std::string& roomId, int32_t first) override;
  void CancelInvite() override;
  void AcceptInvite(bool isAccepted) override;
  void DuelAgainst(int32_t botting) override;
  void GetOtherUserInformation() override;

 private:
  DBManager& db_;
};

}  // namespace hf
