// The end of the player's duel on the puzzle screen: the results handed to
// the duel result screen, and leaving a running duel.
#include <algorithm>
#include <mutex>

#include "core/db_manager.hpp"
#include "core/screen.hpp"
#include "core/user_data.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {

void WordScramble::DuelEnd() {
  DBManager* db = DBManager::Instance();
  if (!user) user = UserData::Instance();
  // 1.
  if (user) user->gameState = GameState::EndGame;
  if (db) db->isDuelOn = false;
  // 2. The board list now carries the player's points per question.
  if (db) {
    std::lock_guard lock(db->listsLock);
    db->quizInfos.resize(std::max<size_t>(db->quizInfos.size(), duelSkor.size()), 0);
    std::copy(duelSkor.begin(), duelSkor.end(), db->quizInfos.begin());
  }
  // 3.
  sureBonusu = duelDogruSayisi == 5 ? zamansayaç : 0;
  updt = false;
  // 4.
  SetActive(oyunSonuDuel, true);
  // 5, 6. The duel's side: the results exchanged, the result screen filled.
  if (above.duelRoundOver)
    above.duelRoundOver(*this);
  else
    log::Info("OyunSonuDuell: no duel result screen");
  // 7.
  SetActive(quizPanel, false);
}

void WordScramble::StopDuel() {
  StopAllRoutines();
  CancelInvoke();
  timeRoutine_ = 0;
  checkRoutine_ = 0;
  updt = false;
  ClearCountdown();
  SetActive(cont2, false);
  SetActive(quizPanel, false);
  if (DBManager* db = DBManager::Instance()) db->isDuelOn = false;
}

void WordScramble::DuelLeft() {
  if (!user) user = UserData::Instance();
  // Only while the duel's questions are being answered.
  if (quizType != QuizType::Duel || !user || user->gameState != GameState::QuizDuel) return;
  StopDuel();
  if (user) user->gameState = GameState::MainScene;
  if (above.duelLeft) above.duelLeft(*this);
}

}  // namespace hf
