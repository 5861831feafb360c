#pragma once
// Keeps the player's review deck in the database, at Main/Decks/<uid>: one
// child per card, keyed as the deck keys it (deck.hpp). Only the owner reads
// and writes the node; each changed card is written on its own as a partial
// update, never awaited, and nothing is written while there is no user id.
//
// Loading is a one-shot read whose completion runs on the service thread: it
// only parses and hands the cards over under a lock. The frame thread takes
// them with TakeLoaded. A child that is not a card is logged and left alone.
//
// Until the deck has been read, the stored cards are unknown: a word recorded
// meanwhile (before the read answers, or after it was refused) counts in the
// local deck but writes nothing, since its card would go over a stored one
// and erase its history. The store keeps those words, and when a read of the
// same account answers, they are played over the stored cards in order and
// the cards they changed are written. A refused read is read again by
// calling Load with the same user id (the words are kept); another user id
// drops them.
#include "learning/deck.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace hf::db {
class Database;
}

namespace hf::learning {

class DeckStore {
 public:
  static constexpr const char* kRoot = "Main/Decks";

  explicit DeckStore(db::Database& db) : db_(db) {}

  // Starts reading the deck of `uid` (nothing when `uid` is empty).
  void Load(const std::string& uid);
  // True once the read has answered (whether or not it found anything).
  bool Ready() const { return ready_.load(); }
  // True when the last read was refused or failed: the stored deck is not known.
  bool Failed() const { return failed_.load(); }
  // Frame thread: true once the deck of Uid() has been read and taken.
  bool Loaded() const { return loaded_ok_; }
  // Frame thread: moves the loaded cards into `deck`. False when nothing new.
  bool TakeLoaded(Deck& deck);
  // Keys of children that could not be read as cards at the last load.
  std::vector<std::string> Damaged() const;

  // Records a round's word in `deck` and writes the changed card.
  void Record(Deck& deck, const std::string& key, const std::string& word, const std::string& anlam,
              const std::string& kategori, Outcome outcome, int32_t today);
  // Reviews a card of `deck` and writes it.
  void Review(Deck& deck, const std::string& key, Outcome outcome, int32_t today);

  const std::string& Uid() const { return uid_; }

 private:
  // A word recorded before the deck was read, to be played over the stored card.
  struct Unsaved {
    std::string key, word, anlam, kategori;
    Outcome outcome;
    int32_t today;
  };
  void Write(const std::string& key, const Card& c);
  db::Database& db_;
  std::string uid_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> pending_{false};
  std::atomic<bool> failed_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Card> loaded_;
  std::vector<std::string> damaged_;
  // Frame thread.
  bool loaded_ok_ = false;
  std::vector<Unsaved> unsaved_;
  uint64_t generation_ = 0;  // under mutex_: a newer Load drops older answers
};

}  // namespace hf::learning
