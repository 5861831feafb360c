// The sized word list on a small fixture of lists laid out as Debian's scowl lays them.
#include "word_list.hpp"
#include "build_paths.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace harfiyen::content {
namespace {

const std::filesystem::path kLists =
    std::filesystem::path(HARFIYEN_SOURCE_DIR) / "tests" / "content" / "fixtures" / "scowl";

TEST(WordList, SizeIsTheSmallestListAWordIsIn) {
  const WordList list = WordList::Load(kLists);
  struct Case {
    const char* word;
    int size;
  } cases[] = {{"silent", 10}, {"Silent", 10}, {"resist", 20}, {"woodland", 35},
               {"renal", 50},  {"china", 35},  {"CHINA", 35},  {"gerund", WordList::kUnlisted},
               {"façade", WordList::kUnlisted}, {"ignored", WordList::kUnlisted}};
  for (const Case& c : cases) EXPECT_EQ(list.Size(c.word), c.size) << c.word;
}

TEST(WordList, CommonWordsAreTheSmallListLessItsRareInflections) {
  const WordList list = WordList::Load(kLists);
  struct Case {
    const char* word;
    bool common;
  } cases[] = {
      {"genre", true},      // size 10
      {"players", true},    // an inflection, but of the core sizes
      {"woodland", true},   // size 35, no inflection
      {"weest", false},     // size 35, "wee" + "st"
      {"peels", false},     // size 35, "peel" + "s"
      {"renal", false},     // size 50
      {"setup", false},     // size 50
      {"gerund", false},    // in no list
  };
  for (const Case& c : cases) EXPECT_EQ(list.Common(c.word), c.common) << c.word;
}

TEST(WordList, CommonAnagramsIgnoreCaseAndSpaces) {
  const WordList list = WordList::Load(kLists);
  EXPECT_EQ(list.CommonAnagrams("Listen"), (std::vector<std::string>{"listen", "silent"}));
  EXPECT_EQ(list.CommonAnagrams("set up"), (std::vector<std::string>{"upset"}));
  EXPECT_EQ(list.CommonAnagrams("Chain"), (std::vector<std::string>{"chain", "china"}));
  EXPECT_TRUE(list.CommonAnagrams("renal").empty());  // "renal" itself is not common
  EXPECT_TRUE(list.CommonAnagrams("sleep").empty());  // "peels" is a rare inflection
}

TEST(WordList, AFolderWithoutListsIsAClearError) {
  const std::filesystem::path empty = kLists.parent_path() / "no-such-folder";
  try {
    WordList::Load(empty);
    FAIL() << "loaded a list from " << empty;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("scowl"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace harfiyen::content
