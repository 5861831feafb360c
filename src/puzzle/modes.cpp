// The starts and ends of the three modes on the puzzle screen: a level of
// the campaign, the marathon, and the hand-over at the end of the player's
// duel. Every delay is a deferred call on the frame thread.
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/word_scramble.hpp"
#include "social/marathon_panel.hpp"

namespace hf {
namespace {

void ShowAll(std::vector<engine::Ref<engine::GameObject>>& objects, bool on) {
  for (auto& o : objects) SetActive(o, on);
}

}  // namespace

void WordScramble::TakeHeart() {
  if (!user) user = UserData::Instance();
  if (!user) return;
  user->SpendHeart();
  if (DBManager* db = DBManager::Instance()) db->HakGonder();
}

void WordScramble::StartLevel() {
  secondList = false;
  isListDone = false;
  StartGameLater(0.5f);
}

void WordScramble::RestartLevel() {
  secondList = true;
  StartGameLater(0.5f);
}

void WordScramble::ResSuccess() {
  soruSayac = 0;
  Defer<&WordScramble::StartLevel>(this, 2.25);
}

// The countdown shows nothing until the new pool starts running.
void WordScramble::ClearCountdown() {
  if (süreText) süreText->text.clear();
}

void WordScramble::StartGameLater(float delay) {
  if (!user) user = UserData::Instance();
  // After the last level there is nothing to play: no heart is taken.
  if (user && user->level >= kLevelCount) {
    log::Info("Level start after the last level (" + std::to_string(kLevelCount) + "): nothing to play");
    return;
  }
  ClearCountdown();
  if (user) user->gameState = GameState::QuizLevel;
  ShowAll(iconGOs, true);
  ShowAll(besliIcons, false);
  ShowAll(onluIcons, false);
  if (kategorii) kategorii->text.clear();
  quizType = QuizType::Level;
  soruSayac = 0;
  if (wordEvents.roundBegins) wordEvents.roundBegins(quizType);
  SetActive(katGO, true);
  SetActive(levelimage, true);
  TakeHeart();
  Defer<&WordScramble::startGame>(this, delay);
}

void WordScramble::StartMarathon(float delay) {
  ClearCountdown();
  if (!user) user = UserData::Instance();
  if (user) user->gameState = GameState::QuizLevel;
  ShowAll(iconGOs, false);
  isListDone = true;
  updt = true;
  timeLimit = 30.f;
  SetActive(katGO, false);
  SetActive(levelimage, false);
  if (kategorii) kategorii->text.clear();
  quizType = QuizType::Marathon;
  soruSayac = 0;
  soruSayisi = 0;
  if (wordEvents.roundBegins) wordEvents.roundBegins(quizType);
  TakeHeart();
  Defer<&WordScramble::startGame>(this, delay);
}

void WordScramble::LevelHeader() {
  const int L = user ? user->level : 0;
  if (kategorii)
    kategorii->text = Str("puzzle.level_header", !isEng, {std::to_string(L + 1), words[0].kategori});
  if (kat2) kat2->text = Str("puzzle.meaning", !isEng, {words[0].anlam});
  if (soruSayac != 0 && anim) anim->Play("QuizLevelRes");
}

void WordScramble::MarathonHeader() {
  Defer<&WordScramble::MarathonAnim>(this, 0.5);
  if (isListDone) {
    isListDone = false;
    if (anim) anim->Play("QuizMarGiris");
  } else if (anim) {
    anim->Play("QuizMarRes");
  }
}

void WordScramble::MarathonAnim() {
  if (kategorii) kategorii->text = Str("puzzle.marathon_word", !isEng, {std::to_string(soruSayisi + 1)});
  if (kat2) kat2->text = Str("puzzle.meaning", !isEng, {words[0].anlam});
}

void WordScramble::LevelCompletion() {
  if (!user) user = UserData::Instance();
  if (!lm) lm = LoginManager::instance;
  secondList = false;
  if (lm) lm->reklamSayaç += soruSayisi;
  const int old = user ? user->level : 0;
  if (user) user->level += 1;
  if (old == 9) {
    if (above.duelUnlocked) above.duelUnlocked(*this);
  } else {
    Defer<&WordScramble::ShowAd>(this, 0.75);
  }
  const int now = user ? user->level : 0;
  if (now == 5 && lm) SetActive(lm->maratButon2, false);
  if (user) user->CheckSeviye(false);
  soruSayac = 0;
  SetActive(başarıPanel, true);
  SetActive(basariSon, now == 100);
  SetActive(basariDevam, now != 100);
  SetActive(failedPanel, false);
  if (user) user->hak += 1;
  if (DBManager* db = DBManager::Instance()) db->HakGonder();
  if (anim) anim->Play("QuizSonuc");
}

void WordScramble::ShowAd() {
  if (!lm) lm = LoginManager::instance;
  if (above.advertBreak) above.advertBreak(*this);
}

void WordScramble::LevelTimeUp() {
  // The lists are settled first: the failure panel tells what a retry plays.
  if (secondList) {
    // The second attempt failed too: the next start draws new questions.
    secondList = false;
    isListDone = false;
  } else {
    isListDone = true;  // the drawn lists stay for a restart with the other half
  }
  soruSayac = 0;
  SetActive(başarıPanel, false);
  SetActive(failedPanel, true);
  if (anim) anim->Play("QuizSonuc");
}

void WordScramble::MarathonTimeUp() {
  if (!user) user = UserData::Instance();
  const int32_t w = soruSayisi;
  DBManager* db = DBManager::Instance();
  if (user && user->todayR < w) {
    user->todayR = w;
    if (db) db->SendScoreDaily();
  }
  if (user && user->maraton < w) {
    user->maraton = w;
    if (db) db->SendLevel("Maraton", w);
  }
  if (anim) anim->Play("QuizBack");
  marathonWords_ = w;
  Defer<&WordScramble::MarathonAnim2>(this, 0.5);
}

void WordScramble::MarathonAnim2() {
  if (!lm) lm = LoginManager::instance;
  if (lm) lm->reklamSayaç += marathonWords_;
  Defer<&WordScramble::ShowAd>(this, 0.5);
  SetActive(marathonPanel, true);
  // The marathon panel's own component shows the run's end view.
  if (marathonPanel)
    if (auto* handler = marathonPanel->GetComponentByName("MaratonHandler"))
      handler->RunOperation(OperationName<&MaratonHandler::MaratonSon>(), {std::to_string(marathonWords_)});
  SetActive(quizPanel, false);
}

}  // namespace hf
