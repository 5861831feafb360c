// The bank checker on small fixture banks: each fixture breaks one rule once.
#include "bank_check.hpp"
#include "build_paths.hpp"
#include "word_list.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace harfiyen::content {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(HARFIYEN_SOURCE_DIR) / "tests" / "content" / "fixtures";

// A few common words, laid out as the sized lists of the real word list.
const WordList& FixtureWords() {
  static const WordList words = WordList::Load(kFixtures / "scowl");
  return words;
}

// The fixtures hold two levels of two entries each.
BankRules FixtureRules(bool duelPool = false) {
  BankRules rules;
  rules.words = &FixtureWords();
  rules.entries = 4;
  rules.blockSize = 2;
  rules.duelPool = duelPool;
  rules.categories = {"Hayvanlar", "Renkler"};
  return rules;
}

TEST(BankCheck, ValidFixtureHasNoProblem) {
  const auto problems = CheckBankFile(kFixtures / "valid.json", FixtureRules(true));
  EXPECT_TRUE(problems.empty()) << Describe(problems);
}

// A fixture, the rules variant to check it with, and the single problem it must give. The rule
// field views one of the constants in namespace rule, so it does not dangle.
struct BrokenCase {
  const char* fixture;
  bool duelPool;
  std::string_view rule;
  int entry;  // -1: the file as a whole
};

class BrokenBank : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenBank, ReportsExactlyTheBrokenRuleWithFileAndEntry) {
  const BrokenCase& c = GetParam();
  const auto problems = CheckBankFile(kFixtures / c.fixture, FixtureRules(c.duelPool));
  // A fixture that breaks a second rule by side effect fails here; a keys fixture with only three
  // entries, for example, would add a count problem. The ASSERT also guards front() below.
  ASSERT_EQ(problems.size(), 1u) << Describe(problems);
  const BankProblem& p = problems.front();
  EXPECT_EQ(p.file, c.fixture);
  EXPECT_EQ(p.rule, c.rule);
  EXPECT_EQ(p.entry, c.entry);
  EXPECT_FALSE(p.detail.empty());
  // Only the start of Text() is compared, for example 'file keys.json, entry 1: keys: ', so the
  // wording of the detail can change freely.
  std::string head = "file " + std::string(c.fixture);
  if (c.entry >= 0) head += ", entry " + std::to_string(c.entry);
  head += ": " + std::string(c.rule) + ": ";
  EXPECT_EQ(p.Text().rfind(head, 0), 0u) << p.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BrokenBank,
    testing::Values(BrokenCase{"missing.json", false, rule::kUnreadable, -1},
                    BrokenCase{"not_json.json", false, rule::kNotJson, -1},
                    BrokenCase{"not_utf8.json", false, rule::kNotJson, -1},
                    BrokenCase{"shape.json", false, rule::kShape, -1},
                    BrokenCase{"count.json", false, rule::kCount, -1},
                    BrokenCase{"keys.json", false, rule::kKeys, 1},
                    BrokenCase{"keys_type.json", false, rule::kKeys, 2},
                    BrokenCase{"length_short.json", false, rule::kLength, 2},
                    BrokenCase{"length_long.json", false, rule::kLength, 3},
                    BrokenCase{"characters.json", false, rule::kCharacters, 1},
                    BrokenCase{"characters_space.json", false, rule::kCharacters, 1},
                    BrokenCase{"characters_letter.json", false, rule::kCharacters, 3},
                    BrokenCase{"case.json", false, rule::kCase, 2},
                    BrokenCase{"unscramblable.json", false, rule::kUnscramblable, 3},
                    BrokenCase{"duplicate.json", false, rule::kDuplicate, 3},
                    BrokenCase{"anagram.json", false, rule::kAnagram, 0},
                    BrokenCase{"anagram_phrase.json", false, rule::kAnagram, 0},
                    BrokenCase{"anagram_entries.json", false, rule::kAnagram, 3},
                    BrokenCase{"duel_length.json", true, rule::kDuelLength, 1},
                    BrokenCase{"empty_category.json", false, rule::kEmptyCategory, 1},
                    BrokenCase{"category_block.json", false, rule::kCategoryBlock, 1},
                    BrokenCase{"category_name.json", false, rule::kCategoryName, 2},
                    BrokenCase{"empty_meaning.json", false, rule::kEmptyMeaning, 2},
                    BrokenCase{"meaning_length.json", false, rule::kMeaningLength, 3},
                    BrokenCase{"meaning_overlap.json", false, rule::kMeaningOverlap, 3},
                    BrokenCase{"meaning_same.json", false, rule::kMeaningOverlap, 1}),
    [](const testing::TestParamInfo<BrokenCase>& info) {
      std::string name = info.param.fixture;
      name = name.substr(0, name.find('.'));
      for (char& ch : name) {
        if (ch == '_') ch = 'X';
      }
      return name;
    });

// "set up" is also "upset" with the space tile at an end; "make up" run together is
// "makeup", the same words one swap from the answer, which the fixture accepts.
TEST(BankCheck, APhraseWhoseLettersSpellAnotherWordNamesIt) {
  const auto problems = CheckBankFile(kFixtures / "anagram_phrase.json", FixtureRules());
  ASSERT_EQ(problems.size(), 1u) << Describe(problems);
  EXPECT_NE(problems[0].detail.find("'upset'"), std::string::npos) << problems[0].detail;
}

TEST(BankCheck, AnagramsNeedTheWordList) {
  BankRules rules = FixtureRules();
  rules.words = nullptr;
  EXPECT_TRUE(CheckBankFile(kFixtures / "anagram.json", rules).empty());
  const auto within = CheckBankFile(kFixtures / "anagram_entries.json", rules);
  ASSERT_EQ(within.size(), 1u) << Describe(within);
  EXPECT_EQ(within[0].rule, rule::kAnagram);
}

TEST(BankCheck, LongWordIsFineOutsideTheDuelPool) {
  // The same file gives a duel-length problem at entry 1 in the table above; without duelPool only
  // the general limit of 15 applies to it.
  const auto problems = CheckBankFile(kFixtures / "duel_length.json", FixtureRules(false));
  EXPECT_TRUE(problems.empty()) << Describe(problems);
}

TEST(BankCheck, CapitalisedNamesAndPhrasalVerbsAreWellFormed) {
  // Four entries and matching categories keep count and category problems away, so the mixed case
  // of 'Costa rica' is the only break.
  const std::string text = R"({"data": [
    {"kelime": "Mars", "kategori": "Hayvanlar", "tr": "Mars"},
    {"kelime": "New Zealand", "kategori": "Hayvanlar", "tr": "Yeni Zelanda"},
    {"kelime": "give up", "kategori": "Renkler", "tr": "vazgeçmek"},
    {"kelime": "Costa rica", "kategori": "Renkler", "tr": "Kosta Rika"}]})";
  const auto problems = CheckBankText("names.json", text, FixtureRules());
  ASSERT_EQ(problems.size(), 1u) << Describe(problems);
  EXPECT_EQ(problems[0].rule, rule::kCase);
  EXPECT_EQ(problems[0].entry, 3);
}

TEST(BankCheck, WordUsedByAnEarlierFileIsReportedInTheLaterOne) {
  const auto problems = CheckBanks({kFixtures / "repeat_1.json", kFixtures / "repeat_2.json"},
                                   {FixtureRules(), FixtureRules()});
  ASSERT_EQ(problems.size(), 1u) << Describe(problems);
  EXPECT_EQ(problems[0].rule, rule::kRepeated);
  EXPECT_EQ(problems[0].file, "repeat_2.json");
  EXPECT_EQ(problems[0].entry, 1);
  EXPECT_NE(problems[0].detail.find("repeat_1.json, entry 1"), std::string::npos)
      << problems[0].detail;
}

TEST(BankCheck, EveryBrokenEntryIsReportedNotOnlyTheFirst) {
  const std::string text = R"({"data": [
    {"kelime": "cat", "kategori": "Hayvanlar", "tr": "kedi"},
    {"kelime": "aaab", "kategori": "Hayvanlar", "tr": ""},
    {"kelime": "purple", "kategori": "Renkler", "tr": "mor"}]})";
  const auto problems = CheckBankText("many.json", text, FixtureRules());
  std::vector<std::string> seen;
  for (const auto& p : problems) seen.push_back(p.rule + "@" + std::to_string(p.entry));
  // Three entries are one short of four, so count comes first. The entries follow in order: 'cat'
  // has 3 characters, below the minimum of 4; 'aaab' breaks two rules, the word check running
  // before the meaning check; 'purple' adds nothing.
  EXPECT_EQ(seen, (std::vector<std::string>{"count@-1", "length@0", "unscramblable@1",
                                            "empty-meaning@1"}))
      << Describe(problems);
}

}  // namespace
}  // namespace harfiyen::content
