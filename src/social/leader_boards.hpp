#pragma once
// The yesterday leaders of the news panel (leads), the clean-up of day tables
// older than the five previous days, and the maintenance pass that gives every
// player record its duel keys. The database component's YesterdayLead and
// Temizlik3 forward here.
#include <cstdint>
#include <string>

#include "core/db_parts.hpp"

namespace hf {

class DBManager;

class LeaderBoards final : public parts::Leaders {
 public:
  explicit LeaderBoards(DBManager& db) : db_(db) {}
  void YesterdayLead() override;
  void Temizlik3() override;

 private:
  DBManager& db_;
};

}  // namespace hf
