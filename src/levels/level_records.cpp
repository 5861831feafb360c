// The campaign's writes into the player record: levels, bests and hearts.
#include "levels/level_records.hpp"

#include "core/db_manager.hpp"
#include "core/user_data.hpp"
#include "platform/database/value.hpp"

namespace hf {

void LevelRecordWriter::SendLevel(const std::string& s1, int32_t s2) {
  if (s1.empty()) return;
  if (auto record = db_.PlayerRecord()) record->Child(s1).Set(s2);
}

void LevelRecordWriter::HakGonder() {
  if (auto record = db_.PlayerRecord()) record->Child("Hak").Set(UserData::Instance()->hak);
}

}  // namespace hf
