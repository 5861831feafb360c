#include "learning/deck_store.hpp"

#include "platform/database/database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

#include <set>

namespace hf::learning {

void DeckStore::Load(const std::string& uid) {
  uint64_t generation;
  bool sameAccount;
  {
    std::lock_guard lock(mutex_);
    sameAccount = uid == uid_;
    uid_ = uid;
    loaded_.clear();
    damaged_.clear();
    generation = ++generation_;
  }
  // Words not yet written belong to this account's stored deck, still unread;
  // another account's are not carried over.
  if (!sameAccount) unsaved_.clear();
  loaded_ok_ = false;
  ready_ = false;
  pending_ = false;
  failed_ = false;
  if (uid.empty() || !db::CheckKey(uid).empty()) {
    // Nothing is stored without a (valid) user id, and nothing will be written.
    unsaved_.clear();
    loaded_ok_ = true;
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
    if (generation != generation_) return;
    loaded_ = std::move(cards);
    damaged_ = std::move(damaged);
    failed_ = !r.ok();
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
  // The words recorded before the read are played again over the stored
  // cards, as if the deck had been there: a card they made locally is
  // replaced by the stored one and its history goes on.
  std::set<std::string> changed;
  for (const Unsaved& u : unsaved_) {
    changed.insert(u.key);
    deck.Remove(u.key);
  }
  for (auto& [key, c] : cards) deck.Put(key, std::move(c));
  for (const Unsaved& u : unsaved_) deck.Record(u.key, u.word, u.anlam, u.kategori, u.outcome, u.today);
  unsaved_.clear();
  loaded_ok_ = true;
  for (const std::string& key : changed)
    if (const Card* c = deck.Find(key)) Write(key, *c);
  return true;
}

std::vector<std::string> DeckStore::Damaged() const {
  std::lock_guard lock(mutex_);
  return damaged_;
}

void DeckStore::Record(Deck& deck, const std::string& key, const std::string& word, const std::string& anlam,
                       const std::string& kategori, Outcome outcome, int32_t today) {
  if (!loaded_ok_) unsaved_.push_back({key, word, anlam, kategori, outcome, today});
  if (auto c = deck.Record(key, word, anlam, kategori, outcome, today))
    if (loaded_ok_) Write(key, *c);
}

void DeckStore::Review(Deck& deck, const std::string& key, Outcome outcome, int32_t today) {
  const Card* c = deck.Find(key);
  if (!c) return;
  if (!loaded_ok_) unsaved_.push_back({key, c->word, c->anlam, c->kategori, outcome, today});
  deck.Review(key, outcome, today);
  if (loaded_ok_) Write(key, *deck.Find(key));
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
