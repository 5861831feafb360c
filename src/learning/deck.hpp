#pragma once
// The player's review deck: every word the player missed, solved slowly or
// passed with a joker becomes a card, scheduled by the Scheduler. The deck is
// kept in memory; DeckStore keeps it in the database.
//
// A card is keyed by where its word lives in the question banks ("3-42": entry
// 42 of bank "3"), so the same word is one card however it was met, and keeps
// the word, its meaning and category, so a review needs no bank.
#include "learning/calendar.hpp"
#include "learning/scheduler.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hf::learning {

struct Card {
  std::string word;
  std::string anlam;     // Turkish meaning
  std::string kategori;  // category
  Memory memory;
  int32_t lastDay = 0;  // day of the last review
  int32_t dueDay = 0;   // first day on which it is due
  int32_t reviews = 0;
  int32_t lapses = 0;  // reviews graded Again
};

// What a card looks like in the database, and back. FromValue fails (with
// the reason in `error`) on anything that is not a card.
nlohmann::json ToValue(const Card& c);
std::optional<Card> CardFromValue(const nlohmann::json& v, std::string* error);

// "3-42"; the bank number and entry index of a word.
std::string CardKey(int bank, int index);

struct DueCounts {
  int today = 0;     // due on or before today
  int tomorrow = 0;  // due exactly tomorrow
};

class Deck {
 public:
  explicit Deck(Scheduler scheduler = Scheduler()) : scheduler_(scheduler) {}

  // How a word went in a round. A word not yet in the deck enters it when it
  // was missed, slow or passed (`entersDeck`); a word in the deck is reviewed
  // with the outcome either way. Returns the card as it now is, or nothing
  // when the word stays out of the deck.
  std::optional<Card> Record(const std::string& key, const std::string& word, const std::string& anlam,
                             const std::string& kategori, Outcome outcome, int32_t today);
  // A review of a card in the deck; false when there is no such card.
  bool Review(const std::string& key, Outcome outcome, int32_t today);

  // Keys of the cards due on `today` (due on or before it), the longest
  // overdue first, then by key.
  std::vector<std::string> Due(int32_t today, std::size_t limit = SIZE_MAX) const;
  DueCounts Counts(int32_t today) const;

  const Card* Find(const std::string& key) const;
  void Put(const std::string& key, Card card);
  void Remove(const std::string& key) { cards_.erase(key); }
  std::size_t Size() const { return cards_.size(); }
  const std::map<std::string, Card>& Cards() const { return cards_; }
  void Clear() { cards_.clear(); }

 private:
  static bool EntersDeck(Outcome o) { return o == Outcome::Missed || o == Outcome::Slow; }
  void Apply(Card& c, Outcome outcome, int32_t today) const;
  Scheduler scheduler_;
  std::map<std::string, Card> cards_;
};

}  // namespace hf::learning
