/*
 * Computes how well a word is remembered and when to ask for it again. An outcome becomes a grade,
 * First or Next turns the grade into a stability and difficulty, and IntervalDays turns the
 * stability into a wait in days. The scheduler keeps no state per card; callers pass the old
 * memory in and store the new one.
 */
#include "learning/scheduler.hpp"

#include <algorithm>
#include <cmath>

namespace hf::learning {

// The model's published default weights.
const Scheduler::Weights Scheduler::kDefaultWeights = {
    0.4872, 1.4003, 3.7145, 13.8206, 5.1618, 1.2298, 0.8975, 0.031, 1.6474,
    0.1367, 1.0461, 2.1072, 0.0793,  0.3246, 1.587,  0.2272, 2.8755};

Grade GradeOf(Outcome o) {
  switch (o) {
    case Outcome::Missed: return Grade::Again;
    case Outcome::Slow: return Grade::Hard;
    case Outcome::Solved: return Grade::Good;
    case Outcome::Fast: return Grade::Easy;
  }
  return Grade::Again;
}

// For 5 letters, up to 4 s is fast and from 11.5 s is slow. A count below 1 is treated as 1.
Outcome ClassifySolve(double seconds, int letters) {
  letters = std::max(letters, 1);
  if (seconds <= 0.8 * letters) return Outcome::Fast;
  if (seconds >= 4.0 + 1.5 * letters) return Outcome::Slow;
  return Outcome::Solved;
}

namespace {
double ClampDifficulty(double d) { return std::clamp(d, 1.0, 10.0); }
int G(Grade g) { return static_cast<int>(g); }
}  // namespace

Scheduler::Scheduler(const Weights& w, double retention) : w_(w), retention_(retention) {}

double Scheduler::Retrievability(double elapsedDays, double stability) const {
  if (stability <= 0) return 0;
  return std::pow(1.0 + kFactor * std::max(elapsedDays, 0.0) / stability, kDecay);
}

double Scheduler::InitialDifficulty(Grade g) const { return w_[4] - (G(g) - 3) * w_[5]; }

Memory Scheduler::First(Grade g) const {
  // Grades run from 1 to 4, so the first four weights are the starting stabilities.
  return {w_[G(g) - 1], ClampDifficulty(InitialDifficulty(g))};
}

Memory Scheduler::Next(const Memory& m, double elapsedDays, Grade g) const {
  // A default Memory has stability 0, which would break the division and the negative power below.
  const double s = m.stability > 0 ? m.stability : w_[0];
  const double d = ClampDifficulty(m.difficulty);
  const double r = Retrievability(elapsedDays, s);
  Memory out;
  if (g == Grade::Again) {
    const double lapse = w_[11] * std::pow(d, -w_[12]) * (std::pow(s + 1, w_[13]) - 1) *
                         std::exp(w_[14] * (1 - r));
    // The cap means a miss cannot lengthen the stability.
    out.stability = std::min(s, lapse);
  } else {
    const double hard = g == Grade::Hard ? w_[15] : 1.0;
    const double easy = g == Grade::Easy ? w_[16] : 1.0;
    // On the day of the last review r is 1, the inner difference is 0 and a success leaves the
    // stability as it was.
    out.stability = s * (std::exp(w_[8]) * (11 - d) * std::pow(s, -w_[9]) *
                             (std::exp(w_[10] * (1 - r)) - 1) * hard * easy +
                         1);
  }
  // With the default weights, Again at difficulty 5 moves it to 6.795; the small pull toward the
  // Good starting value then gives about 6.74.
  const double moved = d - w_[6] * (G(g) - 3);
  out.difficulty = ClampDifficulty(w_[7] * InitialDifficulty(Grade::Good) + (1 - w_[7]) * moved);
  return out;
}

int Scheduler::IntervalDays(double stability) const {
  const double days = stability / kFactor * (std::pow(retention_, 1.0 / kDecay) - 1);
  // Must precede the cast, as converting a non-finite double to int is undefined.
  if (!std::isfinite(days)) return 1;
  return static_cast<int>(std::clamp(std::round(days), 1.0, static_cast<double>(kMaxInterval)));
}

}  // namespace hf::learning
