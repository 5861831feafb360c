#pragma once
// The board of a new own room, drawn against the previous own board into
// indexsSoru and quizInfos. The database component's DrawRoomBoard forwards
// here.
#include <cstdint>
#include <string>

#include "core/db_parts.hpp"

namespace hf {

class DBManager;

class BoardStore final : public parts::Boards {
 public:
  explicit BoardStore(DBManager& db) : db_(db) {}
  void DrawRoomBoard() override;

 private:
  DBManager& db_;
};

}  // namespace hf
