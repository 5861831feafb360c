#pragma once
// A duel's verdict booked into the statistics and the player record once per
// duel, and the duel feed "Main/Events/Duels". The database component's result
// members forward here.
#include <cstdint>
#include <string>

#include "core/db_parts.hpp"

namespace hf {

class DBManager;

class DuelResults final : public parts::Results {
 public:
  explicit DuelResults(DBManager& db) : db_(db) {}
  bool DuelBooked() const override;
  void CloseDuelBooking() override;
  bool BookDuel(duel::Verdict v) override;
  void SendDuel(const std::string& duel) override;
  void DuelLeft() override;
  void DuelLeft2() override;
  void DuelLeftOnline() override;
  void DuelLeftOnline2() override;

 private:
  DBManager& db_;
};

}  // namespace hf
