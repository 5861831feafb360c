#pragma once
// The review deck's screens: the review panel from the main menu (how many
// words are due today and tomorrow, the due words, the start of a review
// round, the spoken-words switch), the recap of a round with a speaker per
// word, and the missed word with its meaning under the failure panel; the
// puzzle's word events wired to the deck.
#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {
class WordScramble;
class ReviewDeck;
}  // namespace hf

namespace hf::scenes {

class MenuController;

class ReviewScreens : public engine::ComponentOf<ReviewScreens> {
 public:
  HF_COMPONENT_NAME(ReviewScreens)
  ReviewScreens();
  ReviewScreens(const ReviewScreens&) = delete;

  static constexpr int kRows = 10;
  bool turkish = true;
  WordScramble* puzzle = nullptr;
  MenuController* menu = nullptr;
  engine::Ref<ReviewDeck> deck;
  ObjRef reviewPanel, reviewDueToday, reviewDueTomorrow, reviewEmpty, reviewStart, spokenWordsLabel;
  std::vector<ObjRef> reviewRows;
  ObjRef reviewButtonLabel;  // on the main menu: the due count
  ObjRef recapPanel, recapTitle;
  std::vector<ObjRef> recapRows, recapMarks, recapSay;
  ObjRef missedWord;  // under the failure panel
  ObjRef successRecap;  // under the success panel

  void OpenReview();
  void CloseReview();
  void StartReview();
  void ToggleSpokenWords();
  void OpenRecap();
  void CloseRecap();
  // A review round has ended on the puzzle: back to the review panel, with
  // the round's words over it.
  void RoundEnded();
  // The speaker of recap row i says its word again.
  void SayRow(int i);
  void Refresh();

  void Update() override;
  void Inspect(engine::Inspector& out) const override;

 private:
  bool reviewing_ = false;
  int rowsFrom_ = 0;  // first recap entry shown
};

ReviewScreens* BuildReviewScreens(engine::GameObject* stage, WordScramble* puzzle, MenuController* menu,
                                  bool turkish);

}  // namespace hf::scenes
