// Loading the banks, and what a broken one does to the game.
#include "puzzle_fixture.hpp"
#include "build_paths.hpp"

namespace hf::testing {
namespace {

TEST_F(PuzzleTest, LoadReadsTheNumberedResourceAndItsEntries) {
  QuestionFile f = QuestionFile::Load(7);
  ASSERT_TRUE(f.valid());
  EXPECT_EQ(f.name(), "7");
  EXPECT_EQ(f.size(), 90);
  ASSERT_NE(f.Entry(89), nullptr);
  EXPECT_EQ(*f.Entry(89), (Word{BankWord(7, 89), BankCategory(7, 89), BankTag(7, 89)}));
  EXPECT_EQ(f.Entry(90), nullptr);
  EXPECT_EQ(f.Entry(-1), nullptr);
  EXPECT_NE(f.Problem(90).find("no entry 90"), std::string::npos);
  EXPECT_TRUE(log::Captured().empty());
}

TEST_F(PuzzleTest, ValuesAreUsedAsTheyStand) {
  QuestionFile f = QuestionFile::Parse(
      "x", R"({"data": [{"kelime": " Big Apple", "kategori": " Yerler ", "tr": "New York\n"}], "extra": 1})");
  ASSERT_NE(f.Entry(0), nullptr);
  EXPECT_EQ(f.Entry(0)->word, " Big Apple");
  EXPECT_EQ(f.Entry(0)->kategori, " Yerler ");
  EXPECT_EQ(f.Entry(0)->anlam, "New York\n");
}

TEST_F(PuzzleTest, RefusedEntriesAreLoggedWithFileAndEntryAndNeverHandedOut) {
  eng->SetResourceFolders({Fixtures() / "broken" / "bad_entries"});
  QuestionFile f = QuestionFile::Load(1);
  ASSERT_TRUE(f.valid());
  EXPECT_EQ(f.size(), 10);
  EXPECT_EQ(f.refusedCount(), 7);
  for (int ok : {0, 7, 9}) EXPECT_NE(f.Entry(ok), nullptr) << ok;
  const std::vector<std::pair<int, std::string>> refused = {
      {1, "has no \"tr\""},
      {2, "\"kategori\" that is not a text"},
      {3, "word \"ab\" has fewer than three characters"},
      {4, "word \"aab\" has all characters before the last alike"},
      {5, "word \"\" has fewer than three characters"},
      {6, "is not an object"},
      {8, "a character a tile cannot carry"}};
  for (auto& [entry, why] : refused) {
    EXPECT_EQ(f.Entry(entry), nullptr) << entry;
    EXPECT_NE(f.Problem(entry).find(why), std::string::npos) << entry << ": " << f.Problem(entry);
    const std::string where = "Question file 1, entry " + std::to_string(entry) + ": ";
    bool logged = false;
    for (auto& line : log::Captured())
      logged |= line.level == log::Level::Error && line.text.rfind(where, 0) == 0 &&
                line.text.find(why) != std::string::npos;
    EXPECT_TRUE(logged) << entry;
  }
}

TEST_F(PuzzleTest, ABankLoadedAgainGivesTheSameEntriesAndErrorsAndAChangedTextIsReadAnew) {
  const fs::path dir = fs::temp_directory_path() / ("hf_bank_again_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto write = [&](const std::string& text) { std::ofstream(dir / "3.json") << text; };
  auto errors = [] {
    int n = 0;
    for (auto& line : log::Captured()) n += line.level == log::Level::Error ? 1 : 0;
    return n;
  };
  eng->SetResourceFolders({dir});
  write(R"({"data": [{"kelime": "rabbit", "kategori": "Hayvanlar", "tr": "tavşan"}, {"kelime": "ab"}]})");
  for (int round = 1; round <= 2; ++round) {
    log::Clear();
    QuestionFile f = QuestionFile::Load(3);
    ASSERT_TRUE(f.valid()) << round;
    ASSERT_NE(f.Entry(0), nullptr) << round;
    EXPECT_EQ(f.Entry(0)->anlam, "tavşan") << round;
    EXPECT_EQ(f.Entry(1), nullptr) << round;
    EXPECT_EQ(errors(), 1) << "round " << round << " logs the refused entry again";
  }
  write(R"({"data": [{"kelime": "turtle", "kategori": "Hayvanlar", "tr": "kaplumbağa"}]})");
  log::Clear();
  QuestionFile changed = QuestionFile::Load(3);
  ASSERT_NE(changed.Entry(0), nullptr);
  EXPECT_EQ(changed.Entry(0)->word, "turtle");
  EXPECT_EQ(changed.size(), 1);
  EXPECT_EQ(errors(), 0);
  write("{not json");
  EXPECT_FALSE(QuestionFile::Load(3).valid());
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST_F(PuzzleTest, ARefusedEntryIsNotShownAndTheGameStaysSafe) {
  eng->SetResourceFolders({Fixtures() / "broken" / "bad_entries"});
  ws->quizType = QuizType::Marathon;
  ws->SoruDB = QuestionFile::Load(1);
  ws->ShowScramble(0);
  ASSERT_EQ(ws->charObjects.size(), 6u);
  log::Clear();
  ws->ShowScramble(4);  // "aab"
  EXPECT_TRUE(ws->charObjects.empty()) << "no tiles from a refused entry";
  EXPECT_FALSE(ws->updt);
  EXPECT_EQ(ws->words[0].word, "rabbit") << "the refused word is never read in";
  EXPECT_EQ(ws->RunningRoutines(), 0) << "no countdown runs without a question";
  EXPECT_TRUE(log::Contains(log::Level::Error, "Question file 1, entry 4"));
  ASSERT_EQ(bankErrors.size(), 1u);
  eng->Advance(5);
  EXPECT_EQ(timeUps, 0);
  EXPECT_EQ(ws->container->children().size(), 0u);
}

struct BrokenCase {
  std::string folder;
  std::string logged;
};

class BrokenBank : public PuzzleTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenBank, EveryModeLogsAndShowsNoQuestion) {
  const BrokenCase c = GetParam();
  eng->SetResourceFolders({Fixtures() / "broken" / c.folder});
  for (int mode : {1, 2, 3}) {
    log::Clear();
    bankErrors.clear();
    if (mode == 1) StartLevelAttempt(0);
    if (mode == 2) StartMarathonRun();
    if (mode == 3) StartDuelRun({0, 1, 2, 3, 4});
    EXPECT_TRUE(log::Contains(log::Level::Error, "Question file 1")) << "mode " << mode;
    EXPECT_TRUE(log::Contains(log::Level::Error, c.logged)) << "mode " << mode;
    EXPECT_FALSE(bankErrors.empty()) << "mode " << mode;
    EXPECT_TRUE(ws->charObjects.empty()) << "mode " << mode;
    EXPECT_FALSE(ws->updt);
    EXPECT_EQ(ws->RunningRoutines(), 0);
    eng->Advance(3);
    EXPECT_EQ(timeUps, 0);
    EXPECT_EQ(ws->container->children().size(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Banks, BrokenBank,
                         ::testing::Values(BrokenCase{"missing", "was not found"},
                                           BrokenCase{"not_json", "is not valid JSON"},
                                           BrokenCase{"no_data", "has no \"data\""},
                                           BrokenCase{"data_not_list", "\"data\" that is not a list"},
                                           BrokenCase{"short", "(it holds 0)"}),
                         [](const auto& info) { return info.param.folder; });

TEST_F(PuzzleTest, ADuelBoardOfFewerThanFiveOrOutOfRangeValuesShowsNoQuestion) {
  for (auto board : {std::vector<int32_t>{}, std::vector<int32_t>{1, 2, 3}, std::vector<int32_t>{1, 2, 180, 3, 4},
                     std::vector<int32_t>{-1, 2, 3, 4, 5}}) {
    bankErrors.clear();
    StartDuelRun(board);
    EXPECT_EQ(bankErrors.size(), 1u);
    EXPECT_TRUE(ws->charObjects.empty());
    EXPECT_EQ(ws->RunningRoutines(), 0);
  }
}

TEST_F(PuzzleTest, NoLevelAfterTheLastIsPlayed) {
  StartLevelAttempt(150);
  EXPECT_EQ(bankErrors.size(), 1u);
  EXPECT_TRUE(ws->charObjects.empty());
}

}  // namespace
}  // namespace hf::testing

namespace hf::testing {
namespace {

// The shipped banks: every file loads and every entry the game reads is playable.
TEST_F(PuzzleTest, ShippedBanksLoadWithEveryReadEntryPlayable) {
  const fs::path shipped = fs::path(HARFIYEN_SOURCE_DIR) / "content" / "questions";
  if (!fs::exists(shipped / "1.json")) GTEST_SKIP() << "no shipped banks in " << shipped;
  eng->SetResourceFolders({shipped});
  for (int n = 1; n <= 15; ++n) {
    QuestionFile f = QuestionFile::Load(n);
    ASSERT_TRUE(f.valid()) << n;
    EXPECT_GE(f.size(), 90) << n;
    for (int e = 0; e < 90; ++e) EXPECT_NE(f.Entry(e), nullptr) << "file " << n << ", entry " << e << ": " << f.Problem(e);
  }
  EXPECT_FALSE(log::Contains(log::Level::Error, "Question file"));
}

}  // namespace
}  // namespace hf::testing
