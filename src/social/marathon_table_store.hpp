#pragma once
// The marathon day tables "Main/Dailies/<day>/<uid>": the own day entry, read
// and written, and the info lines of the best marathon ever and of the day
// (marBest, marToday). The database component's marathon members forward here.
#include <cstdint>
#include <string>

#include "core/db_parts.hpp"

namespace hf {

class DBManager;

class MarathonTableStore final : public parts::MarathonTables {
 public:
  explicit MarathonTableStore(DBManager& db) : db_(db) {}
  void SendScoreDaily() override;
  void GetDailyUserRecord() override;
  void MarathonInfo() override;
  void MInfo2() override;

 private:
  DBManager& db_;
};

}  // namespace hf
