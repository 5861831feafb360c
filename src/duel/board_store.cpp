// The duel board's operations on the database component.
#include "duel/board_store.hpp"

#include <mutex>

#include "core/db_manager.hpp"
#include "duel/board.hpp"

namespace hf {

void BoardStore::DrawRoomBoard() {
  const std::vector<int32_t> board = duel::DrawRoomBoard(db_.indexsSoru, duel::EngineDraw());
  std::lock_guard lock(db_.listsLock);
  db_.quizInfos = board;
}

}  // namespace hf
