// The start of the player's duel on the puzzle screen, once the duel start
// screen hands over.
#include "core/screen.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {

void WordScramble::StartDuel() {
  ClearCountdown();
  if (!user) user = UserData::Instance();
  // 1. Only the duel's mark; the five question marks start as unsolved.
  for (size_t i = 0; i < iconGOs.size(); ++i) SetActive(iconGOs[i], i == 2);
  for (size_t i = 0; i < besliIcons.size(); ++i) SetIcon(besliIcons, static_cast<int>(i), yanlisSprite);
  // 2.
  isListDone = true;
  updt = true;
  duelDogruSayisi = 0;
  sureBonusu = 0;
  timeLimit = 100.f;
  SetActive(katGO, false);
  SetActive(levelimage, false);
  if (kategorii) kategorii->text.clear();
  // 3.
  quizType = QuizType::Duel;
  soruSayac = 0;
  soruSayisi = 0;
  if (wordEvents.roundBegins) wordEvents.roundBegins(quizType);
  // 4.
  kelimeler = Str("puzzle.duel_words", !isEng);
  // 5. The start screen took the first heart.
  TakeHeart();
  // 6.
  startGame();
}

}  // namespace hf
