#pragma once
// What a round taught: the words it showed, in order, each solved or missed
// with the seconds it took. Filled by the puzzle as the round goes and shown
// after a level, a marathon or a duel.
#include "learning/scheduler.hpp"

#include <string>
#include <vector>

namespace hf::learning {

struct RecapEntry {
  std::string key;  // deck key of the word (deck.hpp)
  std::string word;
  std::string anlam;
  std::string kategori;
  bool solved = false;
  bool passed = false;  // passed with the joker
  double seconds = 0;   // on screen until solved, passed or the time ran out
  Outcome outcome = Outcome::Missed;
};

class Recap {
 public:
  // A new round: forgets the words of the last one.
  void Begin(int quizType);
  // The word now on screen; `now` is the game clock in seconds. A word shown
  // again (a passed duel question) keeps its entry and adds to its time.
  void Show(const std::string& key, const std::string& word, const std::string& anlam,
            const std::string& kategori, double now);
  // The word on screen was solved, passed or ran out of time at `now`.
  // Returns the entry, or nullptr when no word is on screen.
  const RecapEntry* Solve(double now);
  const RecapEntry* Pass(double now);
  const RecapEntry* TimeUp(double now);

  int QuizType() const { return quizType_; }
  const std::vector<RecapEntry>& Entries() const { return entries_; }
  const RecapEntry* Current() const { return current_ < 0 ? nullptr : &entries_[current_]; }
  // The last word missed (time up or passed and never solved), if any.
  const RecapEntry* LastMissed() const;

 private:
  RecapEntry* Close(double now);
  int quizType_ = 0;
  std::vector<RecapEntry> entries_;
  int current_ = -1;
  double shownAt_ = 0;
};

}  // namespace hf::learning
