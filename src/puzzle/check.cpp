// The answer check, what a solved word does in each mode, the duel's
// question values and states, and the three jokers.
#include "core/deferred.hpp"
#include "core/strings.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/char_object.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {

namespace {
constexpr double kCheckDelay = 0.2;
constexpr double kNextStepDelay = 1.0;

std::string CategoryButtonText(int k, bool turkish) {
  return Str("puzzle.show_category", turkish, {std::to_string(5 * k)});
}
std::string MeaningCostText(int k, bool turkish) { return Str("puzzle.meaning_cost", turkish, {std::to_string(10 * k)}); }
std::string LimeText(const std::string& s) { return "<color=lime>" + s + "</color>"; }
std::string MeaningLine(const std::string& anlam, bool turkish) { return Str("puzzle.meaning", turkish, {anlam}); }
}  // namespace

void WordScramble::CheckWord() {
  // A newer check replaces one still waiting.
  if (checkRoutine_) StopRoutine(checkRoutine_);
  checkRoutine_ = StartRoutine(CheckRoutine());
}

engine::Routine WordScramble::CheckRoutine() {
  co_await engine::Wait{kCheckDelay};
  const std::u16string row = Row();
  wordx = puzzle::ToUtf8(row);
  if (!(timeLimit > 0) || words.empty() || wordx != words[0].word) co_return;
  if (rowClosed_) co_return;  // already counted, or time is up
  rowClosed_ = true;
  if (wordEvents.solved) wordEvents.solved();
  popLeft = kPopSeconds;
  Defer<&WordScramble::Rep2>(this, kNextStepDelay);
  if (cont) cont->SetActive(true);
  if (cont2) cont2->SetActive(true);
  if (bg) {
    const float n = static_cast<float>(row.size());
    bg->rect.localScale = {n + 6.f, 10.f / n, 1.f};
  }
  // The question's countdown and any other waiting check end here.
  StopAllRoutines();
  timeRoutine_ = 0;
  checkRoutine_ = 0;
}

void WordScramble::Rep2() {
  SolvedPlacement();
  if (quizType == QuizType::Review) {
    ReviewNext();
    return;
  }
  if (quizType == QuizType::Marathon) {
    soruSayac += 1;
    timeLimit += 5.f;
    if (soruSayac >= 3) soruSayac = 0;
    soruSayisi += 1;
  } else if (quizType == QuizType::Level) {
    SetIcon(soruSayisi == 10 ? onluIcons : besliIcons, soruSayac, dogruSprite);
    soruSayac += 1;
    if (soruSayac == soruSayisi) {
      LevelCompleted();
      return;
    }
  } else {
    const int k = soruSayac;
    if (k < 1 || k > 5 || SoruDurum.size() < 5) {
      log::Error("Duel question " + std::to_string(k) + " solved outside the duel's five");
      return;
    }
    duelDogruSayisi += 1;
    SetIcon(besliIcons, k - 1, dogruSprite);
    SoruDurum[static_cast<size_t>(k - 1)] += 4;
    duelSkor[static_cast<size_t>(k - 1)] = SoruDurum[static_cast<size_t>(k - 1)] * k * 5;
    if (duelDogruSayisi == 5) {
      Defer<&WordScramble::OyunSonuDuell>(this, kNextStepDelay);
      return;
    }
  }
  Defer<&WordScramble::startGame>(this, kNextStepDelay);
}

bool WordScramble::FinishPendingSolve() {
  if (!IsDeferred<&WordScramble::Rep2>(this)) return false;
  CancelDeferred<&WordScramble::Rep2>(this);
  Rep2();
  return true;
}

// Worth of question k in state s: 0 is untouched, -1 has the category shown, -2 the meaning, -3
// both, and a positive state is solved.
int32_t WordScramble::DuelValue(int32_t k, int32_t s) {
  switch (s) {
    case 0: return 20 * k;
    case -1: return 15 * k;
    case -2: return 10 * k;
    case -3: return 5 * k;
    default: return s > 0 ? s * k * 5 : 0;
  }
}

int32_t WordScramble::DuelState() const {
  // Outside the five questions this gives 0, the same as an untouched one, so DuelQuestionOpen
  // tests the range itself.
  if (soruSayac < 1 || soruSayac > 5 || SoruDurum.size() < 5) return 0;
  return SoruDurum[static_cast<size_t>(soruSayac - 1)];
}

bool WordScramble::DuelQuestionOpen() const {
  return quizType == QuizType::Duel && soruSayac >= 1 && soruSayac <= 5 && SoruDurum.size() >= 5 &&
         DuelState() <= 0 && !rowClosed_ && !charObjects.empty();
}

void WordScramble::SetKategoriiValue(int32_t value) {
  if (kategorii)
    kategorii->text = Str("puzzle.word_value", !isEng, {std::to_string(soruSayac), std::to_string(value)});
}

void WordScramble::DuelQuestionTexts() {
  const int k = soruSayac;
  const int32_t s = DuelState();
  if (anim) anim->Play("QuizDuelRes");
  if (kat2) kat2->text = MeaningLine(words[0].anlam, !isEng);
  const bool meaningShown = s == -2 || s == -3;
  const bool categoryShown = s == -1 || s == -3;
  if (katGO) katGO->SetActive(meaningShown);
  if (katJoker) katJoker->gameObject()->SetActive(!meaningShown);
  if (anlamJoker) anlamJoker->interactable = !categoryShown;
  if (katDuelP1) katDuelP1->text = categoryShown ? LimeText(words[0].kategori) : CategoryButtonText(k, !isEng);
  if (katDuelP && !meaningShown) katDuelP->text = MeaningCostText(k, !isEng);
  SetKategoriiValue(DuelValue(k, s));
}

void WordScramble::KatipucuKatGoster() {
  if (!DuelQuestionOpen()) return;
  int32_t& s = SoruDurum[static_cast<size_t>(soruSayac - 1)];
  if (s == -1 || s == -3) return;  // already shown for this question
  if (anim) anim->Play("QuizDuelTip");
  if (katDuelP1) katDuelP1->text = LimeText(words[0].kategori);
  // An open question is at 0 or -2 here. Either order of hints ends at -3: question 2 falls from
  // 40 to 30 to 10 with the category first, or from 40 to 20 to 10 with the meaning first.
  s = s == -2 ? -3 : -1;
  if (anlamJoker) anlamJoker->interactable = false;
  SetKategoriiValue(s == -3 ? 5 * soruSayac : 15 * soruSayac);
}

void WordScramble::KatipucuGoster() {
  if (!DuelQuestionOpen()) return;
  int32_t& s = SoruDurum[static_cast<size_t>(soruSayac - 1)];
  if (s == -2 || s == -3) return;  // already shown for this question
  if (kat2) kat2->text = MeaningLine(words[0].anlam, !isEng);
  int32_t value = 0;
  if (s == -1) {
    s = -3;
    value = 5 * soruSayac;
  } else {
    s = -2;
    value = 10 * soruSayac;
  }
  if (katJoker) katJoker->gameObject()->SetActive(false);
  SetKategoriiValue(value);
}

void WordScramble::KatipucuGoster2() {
  if (katGO) katGO->SetActive(true);
}

void WordScramble::PasGec() {
  // Only an open duel question passes, and never the last open one.
  if (!DuelQuestionOpen() || duelDogruSayisi >= 4) return;
  if (wordEvents.passed) wordEvents.passed();
  if (soruSayisi <= 4) kelimeler += " - ";
  // SoruDurum is not touched, so a passed question stays open and keeps its reduced value.
  SetIcon(besliIcons, soruSayac - 1, yanlisSprite);
  startGame();
}

}  // namespace hf
