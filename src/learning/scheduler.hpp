#pragma once
// The review scheduler: a memory model with two numbers per card.
//
// Stability S is the number of days after which the chance of recalling the
// word has fallen to 90 %; difficulty D (1 to 10) says how hard the word is
// for this player. After each review both are updated from how the word went
// (the grade) and from the chance of recall at that moment (retrievability),
// and the next review is set for the day on which that chance falls to the
// requested retention (90 %: the interval is then S itself, rounded).
//
// The formulas, with t the whole days since the last review and G the grade
// (1 again, 2 hard, 3 good, 4 easy):
//   R(t, S)  = (1 + F t / S)^C            C = -0.5, F = 19/81, so R(S, S) = 0.9
//   I(r, S)  = S / F (r^(1/C) - 1)        days until R falls to r
//   S0(G)    = w[G-1]
//   D0(G)    = w4 - (G - 3) w5
//   D'(D, G) = w7 D0(3) + (1 - w7) (D - w6 (G - 3))         clamped to [1, 10]
//   success  S' = S (e^w8 (11 - D) S^-w9 (e^(w10 (1 - R)) - 1) h b + 1)
//              h = w15 for hard, else 1; b = w16 for easy, else 1
//   lapse    S' = min(S, w11 D^-w12 ((S + 1)^w13 - 1) e^(w14 (1 - R)))
// The new stability uses the difficulty from before the review. Intervals are
// whole days, at least 1 and at most kMaxInterval.
#include <array>

namespace hf::learning {

enum class Grade { Again = 1, Hard = 2, Good = 3, Easy = 4 };

// How a word went in a round or a review.
enum class Outcome { Missed, Slow, Solved, Fast };
Grade GradeOf(Outcome o);
// A solved word's outcome from the seconds it took and its letter count:
// fast at most 0.8 s a letter, slow from 4 s plus 1.5 s a letter.
Outcome ClassifySolve(double seconds, int letters);

struct Memory {
  double stability = 0;   // days
  double difficulty = 0;  // 1..10
};

class Scheduler {
 public:
  using Weights = std::array<double, 17>;
  static const Weights kDefaultWeights;
  static constexpr double kDecay = -0.5;
  static constexpr double kFactor = 19.0 / 81.0;
  static constexpr int kMaxInterval = 36500;

  explicit Scheduler(const Weights& w = kDefaultWeights, double retention = 0.9);

  double Retrievability(double elapsedDays, double stability) const;
  // The memory after the first review of a new card.
  Memory First(Grade g) const;
  // The memory after a review `elapsedDays` after the previous one.
  Memory Next(const Memory& m, double elapsedDays, Grade g) const;
  // Whole days until the next review.
  int IntervalDays(double stability) const;

 private:
  double InitialDifficulty(Grade g) const;
  Weights w_;
  double retention_;
};

}  // namespace hf::learning
