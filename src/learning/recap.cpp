/*
 * Keeps one entry per word shown in a round and times it. Show opens an entry or reopens the one
 * with the same key; Solve, Pass and TimeUp each close it through Close, which adds the time, and
 * then set the outcome.
 */
#include "learning/recap.hpp"

#include <algorithm>

namespace hf::learning {

namespace {
// Counts UTF-8 characters by skipping continuation bytes: "şarkı" is 7 bytes but 5 letters.
int Letters(const std::string& utf8) {
  return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}
}  // namespace

void Recap::Begin(int quizType) {
  quizType_ = quizType;
  entries_.clear();
  current_ = -1;
}

void Recap::Show(const std::string& key, const std::string& word, const std::string& anlam,
                 const std::string& kategori, double now) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const RecapEntry& e) { return e.key == key; });
  if (it == entries_.end()) {
    RecapEntry e;
    e.key = key;
    e.word = word;
    e.anlam = anlam;
    e.kategori = kategori;
    entries_.push_back(std::move(e));
    current_ = static_cast<int>(entries_.size()) - 1;
  } else {
    current_ = static_cast<int>(it - entries_.begin());
  }
  shownAt_ = now;
}

// Time adds up over showings: 3 s before a pass and 4 s before the solve make 7. Clearing current_
// makes a second close return nullptr. The pointer lasts only until Show adds another entry.
RecapEntry* Recap::Close(double now) {
  if (current_ < 0) return nullptr;
  RecapEntry& e = entries_[current_];
  e.seconds += std::max(0.0, now - shownAt_);
  current_ = -1;
  return &e;
}

const RecapEntry* Recap::Solve(double now) {
  RecapEntry* e = Close(now);
  if (!e) return nullptr;
  e->solved = true;
  // A word passed before it was solved counts as slow.
  e->outcome = e->passed ? Outcome::Slow : ClassifySolve(e->seconds, Letters(e->word));
  return e;
}

const RecapEntry* Recap::Pass(double now) {
  RecapEntry* e = Close(now);
  if (!e) return nullptr;
  e->passed = true;
  e->outcome = Outcome::Missed;
  return e;
}

const RecapEntry* Recap::TimeUp(double now) {
  RecapEntry* e = Close(now);
  if (!e) return nullptr;
  e->outcome = Outcome::Missed;
  return e;
}

const RecapEntry* Recap::LastMissed() const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (!it->solved) return &*it;
  return nullptr;
}

}  // namespace hf::learning
