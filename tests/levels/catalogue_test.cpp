#include <gtest/gtest.h>
#include "build_paths.hpp"

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "levels/level_catalogue.hpp"

namespace hf::levels {
namespace {

TEST(LevelCatalogue, HasEveryLevelAndPage) {
  ASSERT_EQ(TurkishNames().size(), 150u);
  ASSERT_EQ(EnglishNames().size(), 150u);
  ASSERT_EQ(PageNames().size(), 15u);
  EXPECT_EQ(EnglishNames()[0], "Numbers");
  EXPECT_EQ(TurkishNames()[4], "İnsan Vücudu");
  EXPECT_EQ(EnglishNames()[74], "Math - 4");
  EXPECT_EQ(EnglishNames()[88], "Prepositions - 2");
  EXPECT_EQ(EnglishNames()[93], "Prepositions - 3");
  EXPECT_EQ(EnglishNames()[149], "Mixed Words - 15");
  EXPECT_EQ(TurkishNames()[22], "Fiiller");
  EXPECT_EQ(PageNames()[14], "Litterateurs");
  for (int n = 10; n <= 150; n += 10) EXPECT_EQ(TurkishNames()[n - 1], "Karışık Kelimeler") << n;
}

// The verb levels are "Fiiller" (verbs), not "Filler" (elephants); level 81
// is the capitals.
TEST(LevelCatalogue, NamesOfTheMendedLevels) {
  for (int n : {7, 23, 28, 32, 37, 43, 46, 49, 53, 58, 63, 67, 76, 88, 96}) {
    EXPECT_EQ(TurkishNames()[n - 1], "Fiiller") << n;
    // Searching backwards from position 0 can match only at the start, so this tests that the name
    // begins with Verbs.
    EXPECT_EQ(EnglishNames()[n - 1].rfind("Verbs", 0), 0u) << n;
  }
  EXPECT_EQ(EnglishNames()[80], "Capitals");
  EXPECT_EQ(TurkishNames()[80], "Başkentler");
  EXPECT_NE(IconIndex(80), 0) << "the capitals keep their icon";
  for (const auto& name : TurkishNames()) EXPECT_NE(name, "Filler");
}

// A level's Turkish name is the category its ten entries carry in the
// question bank it plays (the tenth level of a page mixes the others).
TEST(LevelCatalogue, EveryLevelIsNamedAsItsQuestionsCategory) {
  const auto banks = std::filesystem::path(HARFIYEN_SOURCE_DIR) / "content" / "questions";
  for (int n = 1; n <= kLevelCount; ++n) {
    if (n % 10 == 0) continue;
    std::ifstream in(banks / (std::to_string(QuestionFile(n)) + ".json"));
    ASSERT_TRUE(in) << n;
    const auto data = nlohmann::json::parse(in).at("data");
    // Each level takes ten consecutive entries of its page's bank: level 9 gives (9 - 1) % 10 * 10
    // = 80, so entries 80 to 89.
    const size_t block = static_cast<size_t>((n - 1) % 10) * 10;
    std::set<std::string> categories;
    for (size_t i = block; i < block + 10 && i < data.size(); ++i)
      categories.insert(data[i].at("kategori").get<std::string>());
    // The set folds equal categories into one, so a stray category, or a block with no entries,
    // makes the comparison fail.
    EXPECT_EQ(categories, std::set<std::string>{TurkishNames()[n - 1]}) << "level " << n;
  }
}

// English names are written one way: a name, or a name, " - " and the number of
// its level among those of that name (2 for the second, and so on), no space at
// either end.
TEST(LevelCatalogue, EnglishNamesNumberTheirRepeatsEvenly) {
  std::map<std::string, int> seen;
  for (int row = 0; row < kLevelCount; ++row) {
    const std::string& name = EnglishNames()[static_cast<size_t>(row)];
    ASSERT_FALSE(name.empty()) << row;
    EXPECT_NE(name.front(), ' ') << row;
    EXPECT_NE(name.back(), ' ') << "level " << row + 1 << " '" << name << "'";
    const auto dash = name.find('-');
    std::string base = name;
    int number = 1;
    if (dash != std::string::npos) {
      EXPECT_TRUE(dash >= 1 && name.compare(dash - 1, 3, " - ") == 0) << "level " << row + 1 << " '" << name << "'";
      base = name.substr(0, dash >= 1 ? dash - 1 : 0);
      number = std::atoi(name.c_str() + dash + 1);
    }
    // "Human Body" and "Body parts"/"Body Parts" are one series, as are "Mathematics" and "Math".
    if (base == "Human Body" || base == "Body Parts") base = "Body parts";
    if (base == "Mathematics") base = "Math";
    EXPECT_EQ(number, ++seen[base]) << "level " << row + 1 << " '" << name << "'";
  }
}

TEST(LevelCatalogue, RulesPerLevel) {
  struct Case {
    // Ordinary levels ask 5 questions, with 60 seconds on the first page and 45 later; each tenth
    // level in the table asks 10 in 100 seconds.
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
  // The closing 0 is row 9, the mixed level, which has no icon of its own.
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
    // Row 9 is level 10, so r + 1 picks out the mixed levels to skip.
    if ((r + 1) % 10 != 0) {
      EXPECT_GT(IconIndex(r), 0) << "row " << r << " " << EnglishNames()[r];
    }
  }
}

}  // namespace
}  // namespace hf::levels
