#pragma once
// The campaign's writes into the player record "Main/Scores/<uid>": a level or
// a best under its key, and the hearts. The database component's SendLevel and
// HakGonder forward here.
#include <cstdint>
#include <string>

#include "core/db_parts.hpp"

namespace hf {

class DBManager;

class LevelRecordWriter final : public parts::LevelRecords {
 public:
  explicit LevelRecordWriter(DBManager& db) : db_(db) {}
  void SendLevel(const std::string& s1, int32_t s2) override;
  void HakGonder() override;

 private:
  DBManager& db_;
};

}  // namespace hf
