// The duel board's operations on the database component.
#include <mutex>

#include "core/db_manager.hpp"
#include "duel/board.hpp"

namespace hf {

void DBManager::DrawRoomBoard() {
  const std::vector<int32_t> board = duel::DrawRoomBoard(indexsSoru, duel::EngineDraw());
  std::lock_guard lock(listsLock);
  quizInfos = board;
}

}  // namespace hf
