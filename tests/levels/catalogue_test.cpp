#include <gtest/gtest.h>

#include "levels/level_catalogue.hpp"

namespace hf::levels {
namespace {

TEST(LevelCatalogue, HasEveryLevelAndPage) {
  ASSERT_EQ(TurkishNames().size(), 150u);
  ASSERT_EQ(EnglishNames().size(), 150u);
  ASSERT_EQ(PageNames().size(), 15u);
  EXPECT_EQ(EnglishNames()[0], "Numbers");
  EXPECT_EQ(TurkishNames()[4], "İnsan Vücudu");
  EXPECT_EQ(EnglishNames()[74], "Math - 4 ") << "level 75 keeps its trailing space";
  EXPECT_EQ(EnglishNames()[88], "Prepositions-3");
  EXPECT_EQ(EnglishNames()[93], "Prepositions-3");
  EXPECT_EQ(EnglishNames()[149], "Mixed Words - 15");
  EXPECT_EQ(TurkishNames()[22], "Filler");
  EXPECT_EQ(PageNames()[14], "Litterateurs");
  for (int n = 10; n <= 150; n += 10) EXPECT_EQ(TurkishNames()[n - 1], "Karışık Kelimeler") << n;
}

TEST(LevelCatalogue, RulesPerLevel) {
  struct Case {
    int n, file, count, time;
  } cases[] = {{1, 1, 5, 60}, {9, 1, 5, 60}, {10, 1, 10, 100}, {11, 2, 5, 45},
               {20, 2, 10, 100}, {141, 15, 5, 45}, {150, 15, 10, 100}};
  for (auto c : cases) {
    EXPECT_EQ(QuestionFile(c.n), c.file) << c.n;
    EXPECT_EQ(QuestionCount(c.n), c.count) << c.n;
    EXPECT_EQ(TimeSeconds(c.n), c.time) << c.n;
  }
}

TEST(LevelCatalogue, IconTable) {
  std::vector<int> firstPage;
  for (int r = 0; r < 10; ++r) firstPage.push_back(IconIndex(r));
  EXPECT_EQ(firstPage, (std::vector<int>{2, 3, 1, 6, 13, 21, 22, 22, 22, 0}));
  EXPECT_EQ(IconIndex(28), 13) << "Body parts - 2";
  EXPECT_EQ(IconIndex(12), 12) << "Days/Months/Seasons";
  EXPECT_EQ(IconIndex(33), 12) << "Days/Months/Seasons - 2";
  EXPECT_EQ(IconIndex(94), 24) << "Informatics-2";
  EXPECT_EQ(IconIndex(103), 17) << "Math-5";
  EXPECT_EQ(IconIndex(100), 25);
  EXPECT_EQ(IconIndex(108), 22) << "Conjunctions - 4, the last row with an icon";
  EXPECT_EQ(IconIndex(109), 0);
  EXPECT_EQ(IconIndex(120), 0);
  // Every named row below 109 finds its icon: a typo in a name would give 0.
  for (int r = 0; r <= 108; ++r) {
    if ((r + 1) % 10 != 0) {
      EXPECT_GT(IconIndex(r), 0) << "row " << r << " " << EnglishNames()[r];
    }
  }
}

}  // namespace
}  // namespace hf::levels
