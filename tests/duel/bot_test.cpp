// Bot opponents: roster draws, the answer, and the results a bot makes up.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/spawn_manager_config.hpp"
#include "duel/bot.hpp"
#include "scripted_draw.hpp"

namespace hf {
namespace {

using testing::ScriptedDraw;

TEST(BotRoster, DrawsOneToThreeEntriesWithRepeats) {
  // A roster of four, one entry per index across the three lists. The picks returned are indexes
  // into them, not names.
  SpawnManagerConfig so;
  so.botids = {"a", "b", "c", "d"};
  so.botpropics = {1, 2, 3, 4};
  so.botlevels = {10, 20, 30, 40};
  struct Case {
    std::vector<int> values;
    std::vector<size_t> picks;
  };
  const Case cases[] = {
      {{1, 3}, {3}},
      {{3, 0, 2, 0}, {0, 2, 0}},  // the same bot twice
      {{2, 1, 1}, {1, 1}},
  };
  for (const auto& c : cases) {
    ScriptedDraw d(c.values);
    EXPECT_EQ(duel::DrawBots(so, d.Fn()), c.picks);
    ASSERT_FALSE(d.ranges.empty());
    // The two fours differ in meaning: here 4 is the exclusive end of a count from 1 to 3, below
    // it is the roster's size.
    EXPECT_EQ(d.ranges[0], std::make_pair(1, 4));
    for (size_t i = 1; i < d.ranges.size(); ++i) EXPECT_EQ(d.ranges[i], std::make_pair(0, 4));
  }
}

// The shortest list sets the limit: with two pictures for three names, index 2 must not be picked,
// as it would read past the pictures.
TEST(BotRoster, UnevenOrEmptyRosterStaysInBounds) {
  SpawnManagerConfig so;
  so.botids = {"a", "b", "c"};
  so.botpropics = {1, 2};
  so.botlevels = {10, 20, 30};
  std::mt19937 gen(3);
  duel::Draw draw = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(gen); };
  for (int n = 0; n < 200; ++n)
    for (size_t pick : duel::DrawBots(so, draw)) ASSERT_LT(pick, 2u);
  SpawnManagerConfig none;
  // A script without values: an empty roster has to return before it needs a draw.
  ScriptedDraw d({});
  EXPECT_TRUE(duel::DrawBots(none, d.Fn()).empty());
}

// A quiet lobby always holds a bot who takes a new duellist's invitation:
// when the draws are all far from the player's level, the last one is the
// roster's nearest bot instead; when one is near already, nothing changes.
TEST(BotRoster, AQuietLobbyHoldsABotNearThePlayersLevel) {
  const SpawnManagerConfig& so = SpawnManagerConfig::Default();
  const int far = static_cast<int>(so.botids.size()) - 1;  // CerenKaraca, level 130
  struct Case {
    int32_t ownLevel;
    std::vector<int> values;
    size_t picks;
  };
  const Case cases[] = {
      {10, {3, far, 23, far}, 3},  // 130, 145, 130: the last goes to a near one
      {75, {1, far}, 1},           // 130 only
      {150, {2, 24, 24}, 2},       // level 10 twice
      {130, {2, far, 24}, 2},      // already near
  };
  for (const Case& c : cases) {
    ScriptedDraw d(c.values);
    const std::vector<size_t> picks = duel::DrawBotsFor(so, c.ownLevel, d.Fn());
    ASSERT_EQ(picks.size(), c.picks) << "level " << c.ownLevel;
    bool near = false;
    for (size_t a : picks) near = near || std::abs(so.botlevels[a] - c.ownLevel) <= duel::kAlwaysAcceptingGap;
    EXPECT_TRUE(near) << "level " << c.ownLevel;
    EXPECT_TRUE(duel::BotAccepts(c.ownLevel, so.botlevels[picks.back()], 0) ||
                duel::BotAccepts(c.ownLevel, so.botlevels[picks.front()], 0))
        << "one accepts on every draw";
  }
  SpawnManagerConfig none;
  ScriptedDraw d({});
  EXPECT_TRUE(duel::DrawBotsFor(none, 10, d.Fn()).empty());
}

TEST(BotRoster, TheGamesRosterIsParallelAndNamesAreKeys) {
  const SpawnManagerConfig& so = SpawnManagerConfig::Default();
  ASSERT_FALSE(so.botids.empty());
  EXPECT_EQ(so.botids.size(), so.botpropics.size());
  EXPECT_EQ(so.botids.size(), so.botlevels.size());
  // The name serves as the key, so two bots sharing one could not be told apart.
  EXPECT_EQ(std::set<std::string>(so.botids.begin(), so.botids.end()).size(), so.botids.size());
}

TEST(BotAnswer, AcceptanceByLevelGap) {
  struct Case {
    int own, bot;
    int minAcceptingR;  // the least r (0..99) that accepts; 100: never
  };
  // The gap counts the same in both directions, as 30 against 39 and 39 against 30 show. A gap of
  // 9 accepts every r, 10 refuses only r 0, and 50 refuses 0 to 40.
  const Case cases[] = {
      {30, 30, 0}, {30, 39, 0}, {39, 30, 0}, {30, 40, 1}, {20, 70, 41}, {10, 120, 100}, {150, 10, 100},
  };
  for (const auto& c : cases) {
    for (int r = 0; r < 100; ++r)
      EXPECT_EQ(duel::BotAccepts(c.own, c.bot, r), r >= c.minAcceptingR) << c.own << " vs " << c.bot << ", r " << r;
  }
  ScriptedDraw d({55});
  // A gap of 50 needs r of at least 41, so the drawn 55 accepts.
  EXPECT_TRUE(duel::DrawBotAnswer(20, 70, d.Fn()));
  EXPECT_EQ(d.ranges.at(0), std::make_pair(0, 100));
}

TEST(BotAnswer, DelayIsThreeToSixSeconds) {
  ScriptedDraw d({3, 6});
  EXPECT_EQ(duel::BotAnswerDelay(d.Fn()), 3);
  EXPECT_EQ(duel::BotAnswerDelay(d.Fn()), 6);
  // The end is exclusive, so 7 stands for a longest delay of 6.
  EXPECT_EQ(d.ranges.at(0), std::make_pair(3, 7));
}

TEST(BotResults, BeginnerBandPerQuestion) {
  struct Case {
    std::vector<int> r;  // four draws, questions 1 to 4
    std::array<int32_t, 5> points;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {10, 20, 30, 40, 0}},      // r 0..29: 10k
      {{29, 30, 69, 54}, {10, 10, 15, 20, 0}},  // r 30 and over, under the miss line: 5k
      {{99, 85, 70, 55}, {5, 0, 0, 0, 0}},      // question 1 never misses; the miss lines 85, 70, 55
      {{99, 84, 69, 54}, {5, 10, 15, 20, 0}},
  };
  // 20 is the last level of this band; 21 opens the first of the stronger ones below.
  for (int level : {1, 15, 20}) {
    for (const auto& c : cases) {
      ScriptedDraw d(c.r);
      const duel::BotResults b = duel::MakeBotResults(level, d.Fn());
      EXPECT_EQ(b.points, c.points) << "level " << level;
      EXPECT_EQ(b.sure, 0);
      // Four draws and no more: question 5 and the bonus are fixed at 0 without using the
      // generator.
      EXPECT_EQ(d.next, 4u);
    }
  }
}

TEST(BotResults, StrongerBandsNeverMissAndGetABonus) {
  struct Case {
    int level;
    int p;  // the least r that gives half points
    int m;  // the bonus base
  };
  // Levels come in pairs at the ends of each band, 21 to 40, 41 to 60 and 61 to 80, so a boundary
  // moved by one fails.
  const Case cases[] = {{21, 20, 10}, {40, 20, 10}, {41, 40, 20}, {60, 40, 20},
                        {61, 60, 30}, {80, 60, 30}, {81, 80, 40}, {150, 80, 40}};
  for (const auto& c : cases) {
    // Just under the threshold gives full points, at it half points.
    ScriptedDraw d({c.p - 1, c.p, 0, 99, c.p - 1, c.m + 29});
    const duel::BotResults b = duel::MakeBotResults(c.level, d.Fn());
    EXPECT_EQ(b.points, (std::array<int32_t, 5>{10, 10, 30, 20, 50})) << "level " << c.level;
    EXPECT_EQ(b.sure, c.m + 29);
    // The bonus spans thirty values from its base, so the scripted m + 29 is the highest possible.
    EXPECT_EQ(d.ranges.back(), std::make_pair(c.m, c.m + 30)) << "level " << c.level;
  }
}

TEST(BotResults, BoundsOverManyDuels) {
  std::mt19937 gen(11);
  duel::Draw draw = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(gen); };
  int best15 = 0;
  for (int n = 0; n < 2000; ++n) {
    const duel::BotResults weak = duel::MakeBotResults(15, draw);
    ASSERT_EQ(weak.points[4], 0);
    ASSERT_EQ(weak.sure, 0);
    int sum = 0;
    for (int p : weak.points) sum += p;
    // Sum, bonus and level make up a bot's total, here with level 15.
    best15 = std::max(best15, sum + weak.sure + 15);
    const duel::BotResults strong = duel::MakeBotResults(90, draw);
    sum = 0;
    for (int p : strong.points) sum += p;
    // All half points make 5 + 10 + 15 + 20 + 25 = 75, all full points make 150.
    ASSERT_GE(sum, 75);
    ASSERT_LE(sum, 150);
    ASSERT_GE(strong.sure, 40);
    ASSERT_LE(strong.sure, 69);
  }
  // Full points on the first four questions are 100, and the level adds 15. This is a ceiling; the
  // random duels need not reach it.
  EXPECT_LE(best15, 115);
}

TEST(BotResults, ShownAfterTheTimeBonusDifference) {
  struct Case {
    int32_t player, bot, wait;
  };
  // The wait is the player's bonus less the bot's, but not below 0: 31 against 25 waits 6, while
  // 25 against 31 shows the result at once.
  for (const Case& c : {Case{25, 31, 0}, Case{31, 25, 6}, Case{0, 0, 0}, Case{50, 50, 0}, Case{69, 0, 69}})
    EXPECT_EQ(duel::BotFinishWait(c.player, c.bot), c.wait) << c.player << " vs " << c.bot;
}

}  // namespace
}  // namespace hf
