/*
 * Checks the list of words shown after a round. Begin starts an empty round, Show puts a word on
 * screen with its time, and Solve, Pass or TimeUp ends it and returns its entry. Times are passed
 * in as seconds, so results are exact.
 */
#include "learning/recap.hpp"

#include <gtest/gtest.h>

namespace hf::learning {
namespace {

TEST(Recap, ListsTheRoundsWordsWithTheirTimesAndOutcomes) {
  Recap r;
  r.Begin(1);
  r.Show("1-1", "cat", "kedi", "Animals", 10.0);
  ASSERT_TRUE(r.Solve(11.5));  // 0.5 s a letter
  r.Show("1-2", "horse", "at", "Animals", 12.5);
  // 17.5 seconds for five letters is past the slow limit of 4 + 5 * 1.5 = 11.5.
  ASSERT_TRUE(r.Solve(30.0));
  r.Show("1-3", "bird", "kuş", "Animals", 31.0);
  ASSERT_TRUE(r.TimeUp(45.0));
  EXPECT_EQ(r.Solve(46.0), nullptr);  // nothing on screen any more

  ASSERT_EQ(r.Entries().size(), 3u);
  const auto& e = r.Entries();
  EXPECT_TRUE(e[0].solved);
  EXPECT_DOUBLE_EQ(e[0].seconds, 1.5);
  EXPECT_EQ(e[0].outcome, Outcome::Fast);
  EXPECT_EQ(e[1].outcome, Outcome::Slow);
  EXPECT_DOUBLE_EQ(e[1].seconds, 17.5);
  EXPECT_FALSE(e[2].solved);
  EXPECT_EQ(e[2].outcome, Outcome::Missed);
  EXPECT_EQ(r.LastMissed()->word, "bird");

  r.Begin(2);
  EXPECT_TRUE(r.Entries().empty());
  EXPECT_EQ(r.LastMissed(), nullptr);
  EXPECT_EQ(r.QuizType(), 2);
}

TEST(Recap, APassedWordComingBackKeepsOneEntryAndCountsAsSlow) {
  Recap r;
  r.Begin(3);
  r.Show("2-5", "tree", "ağaç", "Nature", 0.0);
  ASSERT_TRUE(r.Pass(2.0));
  r.Show("4-1", "sun", "güneş", "Nature", 2.0);
  ASSERT_TRUE(r.Solve(3.0));
  r.Show("2-5", "tree", "ağaç", "Nature", 3.0);
  const RecapEntry* back = r.Solve(4.0);
  ASSERT_TRUE(back);
  EXPECT_EQ(r.Entries().size(), 2u);
  EXPECT_TRUE(back->passed);
  EXPECT_TRUE(back->solved);
  // Two seconds before the pass and one after the return add up to 3.
  EXPECT_DOUBLE_EQ(back->seconds, 3.0);
  // Three seconds for four letters would be fast by time alone; the pass makes it slow.
  EXPECT_EQ(back->outcome, Outcome::Slow);
  EXPECT_EQ(r.LastMissed(), nullptr);
}

}  // namespace
}  // namespace hf::learning
