// The controller's side of a duel's end: the win by default when the other
// player left, and the control back to the main scene.
#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/screen.hpp"
#include "core/user_data.hpp"
#include "duel/duel_gate.hpp"
#include "duel/duel_result_rules.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {

void DuelGate::OpDuelLeft() {
  DBManager* db = DBManager::Instance();
  if (!db) return;
  // A room still at State 6 is reported again with every later write into
  // it: only the first report of a duel wins it.
  if (!db->BookDuel(duel::Verdict::Win)) return;
  SetActive(lm_.bgUyariPanel, true);
  SetActive(lm_.duelWinPanel, true);
  // Over whatever shows (a result still waiting), the notice above its shade.
  if (lm_.bgUyariPanel) lm_.bgUyariPanel->SetAsLastSibling();
  if (lm_.duelWinPanel) lm_.duelWinPanel->SetAsLastSibling();
  // A player still answering has nothing left to play for: the puzzle ends
  // and the own room opens again. A result screen already waiting runs on
  // to its own verdict, which changes nothing more.
  UserData* u = UserData::Instance();
  if (u && u->gameState == GameState::QuizDuel) {
    if (WordScramble::main) WordScramble::main->StopDuel();
    u->gameState = GameState::MainScene;
    const RoomData* room = RoomData::Instance();
    if (room && room->roomId == room->myRoomid)
      db->UpdateRoom();
    else
      db->MakeRoomAvailable(0);
  }
}

void DuelGate::ChangeState() {
  if (UserData* u = UserData::Instance()) u->gameState = GameState::MainScene;
}

void DuelGate::RegisterDuelResultOperations() {
  lm_.Operation("OpDuelLeft", [this] { OpDuelLeft(); });
  lm_.Operation("ChangeState", [this] { ChangeState(); });
}

}  // namespace hf
