// A review round: the words of the player's review deck that are due, played
// one after another as scrambles with their meaning shown. It takes no heart
// and scores nothing; each word has its own time.
#include "core/deferred.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "platform/engine/engine.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {

void WordScramble::StartReview(std::vector<Word> words, std::vector<std::string> keys, float delay) {
  ClearCountdown();
  if (!user) user = UserData::Instance();
  if (user) user->gameState = GameState::QuizLevel;
  for (auto* list : {&iconGOs, &besliIcons, &onluIcons})
    for (auto& g : *list)
      if (g) g->SetActive(false);
  reviewWords = std::move(words);
  reviewKeys = std::move(keys);
  reviewKeys.resize(reviewWords.size());
  if (kategorii) kategorii->text.clear();
  if (katGO) katGO->SetActive(true);
  if (levelimage) levelimage->SetActive(false);
  quizType = QuizType::Review;
  soruSayac = 0;
  soruSayisi = static_cast<int32_t>(reviewWords.size());
  updt = true;
  if (wordEvents.roundBegins) wordEvents.roundBegins(quizType);
  Defer<&WordScramble::startGame>(this, delay);
}

void WordScramble::ReviewHeader() {
  if (kategorii)
    kategorii->text = Str("puzzle.review_header", !isEng,
                          {std::to_string(soruSayac + 1), std::to_string(soruSayisi), words[0].kategori});
  if (kat2) kat2->text = Str("puzzle.review_meaning", !isEng, {words[0].anlam});
}

void WordScramble::ReviewNext() {
  soruSayac += 1;
  if (soruSayac >= soruSayisi) {
    Defer<&WordScramble::ReviewEnd>(this, 1.0);
    return;
  }
  Defer<&WordScramble::startGame>(this, 1.0);
}

void WordScramble::ReviewEnd() {
  StopAllRoutines();
  timeRoutine_ = 0;
  checkRoutine_ = 0;
  ClearCountdown();
  updt = false;
  if (reviewEnded) reviewEnded();
}

}  // namespace hf
