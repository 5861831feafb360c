// The achievements' figures and points from the player's state.
#include <gtest/gtest.h>

#include "core/user_data.hpp"
#include "social/achievements.hpp"

namespace hf {
namespace {

struct Figures {
  const char* what;
  int32_t level, seviyeKat, maraton, duelSayisi, duelPoints, duelRecord;
  std::array<int32_t, social::kAchievements> points;
  int32_t total;
};

class AchievementPointsTest : public ::testing::TestWithParam<Figures> {};

TEST_P(AchievementPointsTest, EachGivesAPointPerWholePercentOfItsGoal) {
  const Figures& f = GetParam();
  UserData u;
  u.level = f.level;
  u.seviyeKat = f.seviyeKat;
  u.maraton = f.maraton;
  u.duelSayisi = f.duelSayisi;
  u.duelPoints = f.duelPoints;
  u.duelRecord = f.duelRecord;
  const auto all = social::AchievementsOf(u);
  for (int i = 0; i < social::kAchievements; ++i) EXPECT_EQ(all[i].Points(), f.points[i]) << all[i].key;
  EXPECT_EQ(social::AchievementPoints(u), f.total);
}

INSTANTIATE_TEST_SUITE_P(
    Records, AchievementPointsTest,
    ::testing::Values(
        Figures{"new", 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}, 0},
        // 35 of 150 is 23.3 %: whole percents only.
        Figures{"midway", 35, 3, 42, 12, 7, 180, {23, 21, 84, 12, 7, 60}, 207},
        Figures{"one short", 149, 13, 49, 99, 99, 299, {99, 92, 98, 99, 99, 99}, 586},
        // Past a goal counts as the goal; duel points below 0 as none.
        Figures{"past the goals", 150, 14, 64, 250, -12, 420, {100, 100, 100, 100, 0, 100}, 500}),
    [](const ::testing::TestParamInfo<Figures>& i) {
      std::string n = i.param.what;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

TEST(AchievementsTest, AGoalIsReachedAtItsValueAndTheSixComeInTheViewsOrder) {
  UserData u;
  u.level = 150;
  u.duelRecord = 299;
  const auto all = social::AchievementsOf(u);
  EXPECT_TRUE(all[0].Reached());
  EXPECT_FALSE(all[5].Reached());
  const std::array<std::string, social::kAchievements> keys{"achievements.levels",     "achievements.title",
                                                            "achievements.marathon",   "achievements.duels",
                                                            "achievements.duel_points", "achievements.duel_record"};
  for (int i = 0; i < social::kAchievements; ++i) EXPECT_EQ(all[i].key, keys[i]);
}

}  // namespace
}  // namespace hf
