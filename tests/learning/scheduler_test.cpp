#include "learning/scheduler.hpp"

#include <gtest/gtest.h>

namespace hf::learning {
namespace {

// Expected values worked out by hand from the formulas in scheduler.hpp with
// the default weights (w0..w16 = 0.4872 1.4003 3.7145 13.8206 5.1618 1.2298
// 0.8975 0.031 1.6474 0.1367 1.0461 2.1072 0.0793 0.3246 1.587 0.2272 2.8755).

struct FirstCase {
  Grade grade;
  double stability, difficulty;
  int interval;
};

TEST(Scheduler, FirstReviewOfANewCard) {
  const FirstCase cases[] = {
      {Grade::Again, 0.4872, 7.6214, 1},  // under a day still waits one day
      {Grade::Hard, 1.4003, 6.3916, 1},
      {Grade::Good, 3.7145, 5.1618, 4},
      {Grade::Easy, 13.8206, 3.9320, 14},
  };
  Scheduler s;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.grade));
    const Memory m = s.First(c.grade);
    EXPECT_NEAR(m.stability, c.stability, 1e-9);
    EXPECT_NEAR(m.difficulty, c.difficulty, 1e-9);
    EXPECT_EQ(s.IntervalDays(m.stability), c.interval);
  }
}

struct NextCase {
  const char* name;
  Memory before;
  double elapsed;
  Grade grade;
  double stability, difficulty;
  int interval;
};

TEST(Scheduler, LaterReviewsMoveStabilityAndDifficulty) {
  // Card first graded Good (S 3.7145, D 5.1618) reviewed 4 days later:
  // R = (1 + 19/81 * 4 / 3.7145)^-0.5 = 0.893500.
  // Card first graded Again (S 0.4872, D 7.6214) reviewed a day later:
  // R = (1 + 19/81 / 0.4872)^-0.5 = 0.821589.
  const Memory good{3.7145, 5.1618}, again{0.4872, 7.6214};
  const NextCase cases[] = {
      {"good, then again", good, 4, Grade::Again, 1.433234, 6.901155, 1},
      {"good, then hard", good, 4, Grade::Hard, 6.234966, 6.031478, 6},
      {"good, then good", good, 4, Grade::Good, 14.808101, 5.161800, 15},
      {"good, then easy", good, 4, Grade::Easy, 35.614148, 4.292123, 36},
      {"again, then again", again, 1, Grade::Again, 0.327360, 9.284507, 1},
      {"again, then good", again, 1, Grade::Good, 2.422474, 7.545152, 2},
      {"again, then easy", again, 1, Grade::Easy, 6.052079, 6.675475, 6},
  };
  Scheduler s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Memory m = s.Next(c.before, c.elapsed, c.grade);
    EXPECT_NEAR(m.stability, c.stability, 1e-5);
    EXPECT_NEAR(m.difficulty, c.difficulty, 1e-5);
    EXPECT_EQ(s.IntervalDays(m.stability), c.interval);
  }
}

TEST(Scheduler, ALapseNeverRaisesStability) {
  // A word missed after a long absence: the lapse formula alone would give a
  // short-lived card more stability than it had (S 0.5, 30 days, D 5:
  // 2.1072 * 5^-0.0793 * (1.5^0.3246 - 1) * e^(1.587 * (1 - 0.2576)) = 0.848).
  const struct {
    Memory before;
    double elapsed;
  } cases[] = {{{0.5, 5}, 30}, {{0.5, 1}, 30}, {{0.5, 10}, 30}, {{0.3, 5}, 365}, {{1.0, 2}, 90}};
  Scheduler s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.stability);
    SCOPED_TRACE(c.elapsed);
    const Memory m = s.Next(c.before, c.elapsed, Grade::Again);
    EXPECT_LE(m.stability, c.before.stability);
    EXPECT_GT(m.stability, 0);
  }
}

TEST(Scheduler, RetrievabilityIsNinetyPercentAfterStabilityDays) {
  Scheduler s;
  EXPECT_DOUBLE_EQ(s.Retrievability(0, 5), 1.0);
  EXPECT_NEAR(s.Retrievability(5, 5), 0.9, 1e-12);
  EXPECT_NEAR(s.Retrievability(20, 5), 0.71828, 1e-5);  // (1 + 76/81)^-0.5
  // A lower requested retention gives longer intervals: S 10 at 80 % is
  // 10 * 81/19 * (0.8^-2 - 1) = 23.98 days.
  EXPECT_EQ(Scheduler(Scheduler::kDefaultWeights, 0.8).IntervalDays(10), 24);
}

TEST(Scheduler, DifficultyStaysBetweenOneAndTenAndIntervalsAreBounded) {
  Scheduler s;
  Memory m = s.First(Grade::Again);
  for (int i = 0; i < 30; ++i) m = s.Next(m, 1, Grade::Again);
  EXPECT_LE(m.difficulty, 10.0);
  EXPECT_GT(m.stability, 0.0);
  for (int i = 0; i < 30; ++i) m = s.Next(m, s.IntervalDays(m.stability), Grade::Easy);
  EXPECT_GE(m.difficulty, 1.0);
  EXPECT_EQ(s.IntervalDays(m.stability), Scheduler::kMaxInterval);
  EXPECT_EQ(s.IntervalDays(0.01), 1);
}

struct OutcomeCase {
  double seconds;
  int letters;
  Outcome outcome;
  Grade grade;
};

TEST(Scheduler, HowAWordWentBecomesAGrade) {
  const OutcomeCase cases[] = {
      {4.0, 5, Outcome::Fast, Grade::Easy},     // 0.8 s a letter
      {4.1, 5, Outcome::Solved, Grade::Good},
      {11.4, 5, Outcome::Solved, Grade::Good},
      {11.5, 5, Outcome::Slow, Grade::Hard},    // 4 s + 1.5 s a letter
      {0.5, 0, Outcome::Fast, Grade::Easy},     // an empty word counts as one letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(ClassifySolve(c.seconds, c.letters), c.outcome);
    EXPECT_EQ(GradeOf(c.outcome), c.grade);
  }
  EXPECT_EQ(GradeOf(Outcome::Missed), Grade::Again);
}

}  // namespace
}  // namespace hf::learning
