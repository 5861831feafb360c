#pragma once
// The player's review deck in the game: it hears how every word of a round
// went, keeps the round's recap, writes missed, slow and passed words into
// the deck (and reviews the words already there), says solved words aloud,
// and offers the cards due today as a review round.
//
// One per main scene, reached through `main`. The deck follows the signed-in
// player: when the user id changes, that player's deck is read. A read the
// database refused (the session was not signed in yet, as when a returning
// player's saved session is refused at start and the game signs in again) is
// read again once the account service signs that player in.
//
// Days: today is the local calendar day of the device's clock, moved by
// `dayShift` days (scripts move it to play tomorrow's reviews).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "learning/deck.hpp"
#include "learning/recap.hpp"
#include "puzzle/quiz_type.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/ui.hpp"

namespace hf::learning {
class DeckStore;
}

namespace hf {

class ReviewDeck : public engine::ComponentOf<ReviewDeck> {
 public:
  HF_COMPONENT_NAME(ReviewDeck)
  ReviewDeck();
  ReviewDeck(const ReviewDeck&) = delete;
  ~ReviewDeck() override;

  static inline engine::Ref<ReviewDeck> main;
  // At most this many cards in one review round.
  static constexpr std::size_t kRoundCards = 10;

  int32_t dayShift = 0;
  bool spokenWords = true;  // solved words are said aloud
  engine::Ref<engine::AudioSource> voice;
  // Kept for scripts and tests: what was said last and how long it lasts.
  std::string lastSpoken;
  double lastSpokenSeconds = 0;
  int32_t spokenCount = 0;

  // ----- the round's words, from the puzzle
  void RoundBegins(QuizType quizType);
  void WordShown(const std::string& key, const std::string& word, const std::string& anlam,
                 const std::string& kategori);
  void WordSolved();
  void WordPassed();
  void WordTimeUp();

  // ----- the deck
  int32_t Today() const;
  learning::DueCounts Counts() const { return deck_.Counts(Today()); }
  // The cards of a review round: due today, longest overdue first.
  struct RoundCard {
    std::string key;
    learning::Card card;
  };
  std::vector<RoundCard> DueRound() const;
  const learning::Deck& Deck() const { return deck_; }
  const learning::Recap& Recap() const { return recap_; }
  void ShiftDays(int32_t days) { dayShift += days; }

  // ----- speech
  // Says `word` aloud when spoken words are on, or whenever the player
  // `asked` for it (a recap row's speaker); false when it cannot be said.
  bool Say(const std::string& word, bool asked = false);
  // The setting, kept in the data folder.
  void SetSpokenWords(bool on);

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void Inspect(engine::Inspector& out) const override;

 private:
  void Settle(const learning::RecapEntry& e);
  double Now() const;
  learning::Deck deck_;
  learning::Recap recap_;
  std::unique_ptr<learning::DeckStore> store_;
  std::string loadedUid_;
  bool loadStarted_ = false;
  // Sign-ins seen by the account service (raised on its thread), and how
  // many there had been when the current read began.
  std::shared_ptr<std::atomic<uint64_t>> signIns_ = std::make_shared<std::atomic<uint64_t>>(0);
  uint64_t signInsAtLoad_ = 0;
  uint64_t signInSubscription_ = 0;
  void* subscribedTo_ = nullptr;  // the service subscribed to
};

// Whether solved words are said aloud, as kept in `dataFolder` (on when
// nothing is kept or the file is not ours).
bool StoredSpokenWords(const std::string& dataFolder);

}  // namespace hf
