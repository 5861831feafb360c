/*
 * Moves cards between the in-memory deck and the database. Load starts a read whose callback
 * parses the children into loaded_ under the mutex, and TakeLoaded later merges them into the
 * deck. Record and Review change the deck first, then mark the key in touched_ and write that one
 * card.
 */
#include "learning/deck_store.hpp"

#include "platform/database/database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"



namespace hf::learning {


void DeckStore::Load(const std::string& uid) {
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    uid_ = uid;
    loaded_.clear();
    damaged_.clear();
    generation = ++generation_;
  }
  touched_.clear();
  ready_ = false;
  pending_ = false;
  // No read will follow, so ready_ is set here; pending_ stays false and TakeLoaded has nothing to
  // give.
  if (uid.empty() || !db::CheckKey(uid).empty()) {
    ready_ = true;
    return;
  }
  db_.Ref(std::string(kRoot) + "/" + uid).Get([this, generation](const db::ReadResult& r) {
    std::map<std::string, Card> cards;
    std::vector<std::string> damaged;
    if (!r.ok()) log::Info("review deck: read " + r.error);
    if (r.ok()) {
      for (const auto& child : r.snapshot.Children()) {
        std::string error;
        if (auto c = CardFromValue(child.GetValue(), &error)) cards.emplace(child.Key(), std::move(*c));
        else {
          log::Warning("review deck: card " + child.Key() + " left alone: " + error);
          damaged.push_back(child.Key());
        }
      }
    }
    std::lock_guard lock(mutex_);
    // If Load ran again while this read was under way, the numbers differ and the answer is
    // dropped, so one user's cards do not arrive as the next user's.
    if (generation != generation_) return;
    loaded_ = std::move(cards);
    damaged_ = std::move(damaged);
    // A failed read still counts as answered but offers no cards; a successful read of an empty
    // deck makes TakeLoaded return true.
    pending_ = r.ok();
    ready_ = true;
  });
}

bool DeckStore::TakeLoaded(Deck& deck) {
  if (!pending_.load()) return false;
  std::map<std::string, Card> cards;
  {
    std::lock_guard lock(mutex_);
    cards.swap(loaded_);
    pending_ = false;
  }
  for (auto& [key, c] : cards)
    if (!touched_.count(key)) deck.Put(key, std::move(c));
  return true;
}

std::vector<std::string> DeckStore::Damaged() const {
  std::lock_guard lock(mutex_);
  return damaged_;
}

void DeckStore::Record(Deck& deck, const std::string& key, const std::string& word, const std::string& anlam,
                       const std::string& kategori, Outcome outcome, int32_t today) {
  if (auto c = deck.Record(key, word, anlam, kategori, outcome, today)) {
    touched_.insert(key);
    Write(key, *c);
  }
}

void DeckStore::Review(Deck& deck, const std::string& key, Outcome outcome, int32_t today) {
  if (!deck.Review(key, outcome, today)) return;
  touched_.insert(key);
  // Find cannot return null here, since the review above succeeded on the same key.
  Write(key, *deck.Find(key));
}

void DeckStore::Write(const std::string& key, const Card& c) {
  std::string uid;
  {
    std::lock_guard lock(mutex_);
    uid = uid_;
  }
  // A card whose key the database would not accept stays in the deck but is not written.
  if (uid.empty() || !db::CheckKey(key).empty()) return;
  db::Value update = db::Value::object();
  update[key] = ToValue(c);
  db_.Ref(std::string(kRoot) + "/" + uid).UpdateChildren(std::move(update));
}

}  // namespace hf::learning
