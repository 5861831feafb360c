// Which file and entries each mode plays, and the draw of the lists.
#include <algorithm>

#include "puzzle_fixture.hpp"

namespace hf::testing {
namespace {

using ::testing::ElementsAreArray;

struct LevelCase {
  int level;  // levels completed
  std::string file;
  size_t count;
  float seconds;
  int lo, hi;  // entries drawn from [lo, hi)
  bool mixed;
};

class LevelDraw : public PuzzleTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelDraw, FileEntriesCountTimeAndCategory) {
  const LevelCase c = GetParam();
  StartLevelAttempt(c.level);
  EXPECT_EQ(ws->jsonName, c.file);
  EXPECT_EQ(ws->soruSayisi, static_cast<int>(c.count));
  EXPECT_FLOAT_EQ(ws->timeLimit, c.seconds);
  ASSERT_EQ(ws->list1.size(), c.count);
  std::set<int32_t> distinct(ws->list1.begin(), ws->list1.end());
  EXPECT_EQ(distinct.size(), c.count) << "no entry twice";
  for (int32_t v : ws->list1) {
    EXPECT_GE(v, c.lo);
    EXPECT_LT(v, c.hi);
  }
  if (c.mixed) {
    EXPECT_TRUE(ws->list2.empty());
  } else {
    // The other half, ascending.
    std::vector<int32_t> rest;
    for (int v = c.lo; v < c.hi; ++v)
      if (!distinct.count(v)) rest.push_back(v);
    EXPECT_THAT(ws->list2, ElementsAreArray(rest));
  }
  // The first question is list1[0] of that file, with its category or the mixed text.
  EXPECT_EQ(Tag(), c.file + "/" + std::to_string(ws->list1[0]));
  EXPECT_EQ(ws->currentWord, ws->list1[0]);
  EXPECT_EQ(ws->words[0].kategori, c.mixed ? std::string("Karışık Kelimeler")
                                           : BankCategory(std::stoi(c.file), ws->list1[0]));
  // Progress marks: five for a five-question level, ten for a mixed one.
  for (auto& m : ws->besliIcons) EXPECT_EQ(m->activeSelf(), !c.mixed);
  for (auto& m : ws->onluIcons) EXPECT_EQ(m->activeSelf(), c.mixed);
  // The campaign has no jokers.
  EXPECT_FALSE(ws->katJoker->gameObject()->activeSelf());
  EXPECT_FALSE(ws->anlamJoker->gameObject()->activeSelf());
  EXPECT_FALSE(ws->pasJoker->gameObject()->activeSelf());
  EXPECT_EQ(ws->charObjects.size(), Target().size());
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelDraw,
                         ::testing::Values(LevelCase{0, "1", 5, 60, 0, 10, false},
                                           LevelCase{8, "1", 5, 60, 80, 90, false},
                                           LevelCase{9, "1", 10, 100, 0, 90, true},
                                           LevelCase{10, "2", 5, 45, 0, 10, false},
                                           LevelCase{13, "2", 5, 45, 30, 40, false},
                                           LevelCase{148, "15", 5, 45, 80, 90, false},
                                           LevelCase{149, "15", 10, 100, 0, 90, true}),
                         [](const auto& info) { return "level" + std::to_string(info.param.level + 1); });

// Every entry of a block (and of a mixed level's file) can come on a first
// attempt, the last one included.
TEST_F(PuzzleTest, EveryEntryOfTheRangeCanBeDrawn) {
  const struct {
    int level;
    int lo, hi;
  } cases[] = {{2, 20, 30}, {9, 0, 90}};
  for (const auto& c : cases) {
    std::set<int32_t> seen;
    for (int attempt = 0; attempt < 400; ++attempt) {
      StartLevelAttempt(c.level);
      seen.insert(ws->list1.begin(), ws->list1.end());
    }
    std::set<int32_t> all;
    for (int v = c.lo; v < c.hi; ++v) all.insert(v);
    EXPECT_EQ(seen, all) << "level " << c.level + 1;
  }
}

TEST_F(PuzzleTest, LevelPlaysItsListInOrderAndCompletesOnTheLastSolve) {
  StartLevelAttempt(4);
  const auto list = ws->list1;
  for (size_t q = 0; q < 5; ++q) {
    ASSERT_EQ(Tag(), "1/" + std::to_string(list[q])) << "question " << q + 1;
    EXPECT_EQ(levelCompletes, 0);
    SolveAndNext();
    EXPECT_EQ(ws->besliIcons[q]->GetComponent<engine::Image>()->sprite, "mark/right");
  }
  EXPECT_EQ(levelCompletes, 1);
  EXPECT_EQ(ws->soruSayac, 5);
  eng->Advance(3);
  EXPECT_EQ(Tag(), "1/" + std::to_string(list[4])) << "no further question";
}

TEST_F(PuzzleTest, MixedLevelCompletesOnTheTenthSolve) {
  StartLevelAttempt(19);
  for (int q = 0; q < 10; ++q) {
    EXPECT_EQ(levelCompletes, 0);
    SolveAndNext();
  }
  EXPECT_EQ(levelCompletes, 1);
  EXPECT_EQ(ws->onluIcons[9]->GetComponent<engine::Image>()->sprite, "mark/right");
}

// A failed attempt keeps the lists; the restart plays the other five.
TEST_F(PuzzleTest, RestartPlaysExactlyTheUnusedFiveInAscendingOrder) {
  StartLevelAttempt(2);
  const auto first = ws->list1;
  const auto rest = ws->list2;
  ASSERT_TRUE(std::is_sorted(rest.begin(), rest.end()));
  SolveAndNext();  // one solved, then time runs out: the failure keeps the lists
  ws->isListDone = true;
  ws->soruSayac = 0;
  ws->secondList = true;  // the restart with the other half
  ws->startGame();
  std::vector<int32_t> played;
  for (int q = 0; q < 5; ++q) {
    played.push_back(std::stoi(Tag().substr(2)));
    SolveAndNext();
  }
  EXPECT_THAT(played, ElementsAreArray(rest));
  for (int32_t v : played) EXPECT_EQ(std::count(first.begin(), first.end(), v), 0);
  EXPECT_EQ(ws->list1, first) << "the first half is not drawn again";
  EXPECT_EQ(levelCompletes, 1);
}

TEST_F(PuzzleTest, AfterTheSecondFailureTheNextStartDrawsAnew) {
  StartLevelAttempt(2);
  // The second failure clears both flags; leave a list no draw can give.
  ws->list1 = {70, 71, 72, 73, 74};
  ws->list2 = {75, 76, 77, 78, 79};
  ws->isListDone = false;
  ws->secondList = false;
  ws->soruSayac = 0;
  ws->startGame();
  ASSERT_EQ(ws->list1.size(), 5u);
  for (int32_t v : ws->list1) {
    EXPECT_GE(v, 20);
    EXPECT_LT(v, 30);
  }
  EXPECT_EQ(ws->list2.size(), 5u);
  EXPECT_EQ(Tag(), "1/" + std::to_string(ws->list1[0]));
}

// A mixed level has no other half: its restart is a fresh draw of that level.
TEST_F(PuzzleTest, RestartOfAMixedLevelPlaysAFreshDraw) {
  StartLevelAttempt(29);
  ws->list1 = {};  // what the failed attempt drew no longer matters
  ws->isListDone = true;
  ws->secondList = true;
  ws->soruSayac = 0;
  ws->startGame();
  EXPECT_FALSE(ws->secondList);
  ASSERT_EQ(ws->list1.size(), 10u);
  EXPECT_EQ(std::set<int32_t>(ws->list1.begin(), ws->list1.end()).size(), 10u);
  EXPECT_EQ(ws->jsonName, "3");
  EXPECT_EQ(Tag(), "3/" + std::to_string(ws->list1[0]));
  EXPECT_FALSE(ws->charObjects.empty());
  EXPECT_TRUE(bankErrors.empty());
  for (int q = 0; q < 10; ++q) SolveAndNext();
  EXPECT_EQ(levelCompletes, 1);
}

TEST_F(PuzzleTest, MarathonTakesThreeDistinctWordsPerFile) {
  StartMarathonRun();
  std::vector<std::string> files;
  std::set<std::string> block;
  for (int w = 1; w <= 6; ++w) {
    files.push_back(Tag().substr(0, Tag().find('/')));
    block.insert(Tag());
    if (w % 3 == 0) {
      EXPECT_EQ(block.size(), 3u) << "distinct within a block";
      block.clear();
    }
    // Each solve adds five seconds to the pool.
    for (auto p : SolvingPairs()) TapPair(p);
    eng->Advance(0.3);
    const float atSolve = ws->timeLimit;
    eng->Advance(1.0);
    EXPECT_FLOAT_EQ(ws->timeLimit, atSolve + 5.f);
    eng->Advance(1.0);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"1", "1", "1", "2", "2", "2"}));
  EXPECT_EQ(ws->soruSayisi, 6);
  EXPECT_EQ(Tag().substr(0, 2), "3/") << "the seventh word opens file 3";
}

TEST_F(PuzzleTest, MarathonFilePerWord) {
  // Words are numbered from 1; word w starts a block when (w - 1) % 3 == 0.
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "1"}, {4, "2"}, {7, "3"}, {25, "9"}, {28, "10"}, {31, "10"}, {61, "10"}, {301, "10"}};
  for (auto& [word, file] : cases) {
    ws->quizType = QuizType::Marathon;
    ws->soruSayac = 0;
    ws->soruSayisi = word - 1;
    ws->timeLimit = 30;
    ws->startGame();
    EXPECT_EQ(ws->jsonName, file) << "word " << word;
    EXPECT_EQ(Tag().substr(0, Tag().find('/')), file) << "word " << word;
  }
}

TEST_F(PuzzleTest, DuelBoardValuesNameFileAndEntry) {
  StartDuelRun({12, 89, 95, 90, 179});
  // Question k reads file 2k-1 below 90, file 2k from 90 on.
  const std::vector<std::string> want = {"1/12", "3/89", "6/5", "8/0", "10/89"};
  std::vector<std::string> shown;
  for (int q = 0; q < 5; ++q) {
    shown.push_back(Tag());
    EXPECT_EQ(ws->soruSayac, q + 1);
    SolveAndNext();
  }
  EXPECT_EQ(shown, want);
  EXPECT_EQ(ws->kelimeler, "Kelimeler:  <color=lime>" + BankWord(1, 12) + ", " + BankWord(3, 89) + ", " +
                               BankWord(6, 5) + ", " + BankWord(8, 0) + ", " + BankWord(10, 89) + "</color>");
  EXPECT_EQ(ws->list1, (std::vector<int32_t>{12, 89, 95, 90, 179}));
}

// Passes come back after the fifth question, in the cycle 1..5.
TEST_F(PuzzleTest, DuelCycleBringsPassedQuestionsBack) {
  StartDuelRun({0, 1, 2, 3, 4});
  ws->PasGec();  // question 1 passed
  for (int k = 2; k <= 5; ++k) {
    ASSERT_EQ(ws->soruSayac, k);
    SolveAndNext();
  }
  EXPECT_EQ(ws->soruSayac, 1) << "question 1 is shown again";
  EXPECT_EQ(Tag(), "1/0");
  EXPECT_EQ(ws->SoruDurum, (std::vector<int32_t>{0, 4, 4, 4, 4}));
}

TEST_F(PuzzleTest, DuelCycleAlternatesBetweenTwoPassedQuestions) {
  StartDuelRun({0, 1, 2, 3, 4});
  SolveAndNext();  // 1
  ws->PasGec();    // 2
  ws->PasGec();    // 3
  SolveAndNext();  // 4
  SolveAndNext();  // 5
  EXPECT_EQ(ws->soruSayac, 2);
  ws->PasGec();
  EXPECT_EQ(ws->soruSayac, 3);
  ws->PasGec();
  EXPECT_EQ(ws->soruSayac, 2);
  ws->PasGec();
  EXPECT_EQ(ws->soruSayac, 3);
  EXPECT_EQ(Tag(), "5/2");
}

TEST_F(PuzzleTest, PassJokerIsHiddenWhileOneQuestionIsOpen) {
  StartDuelRun({0, 1, 2, 3, 4});
  ws->PasGec();  // 1 passed
  for (int k = 2; k <= 4; ++k) {
    EXPECT_TRUE(ws->pasJoker->gameObject()->activeSelf()) << "question " << k;
    SolveAndNext();
  }
  EXPECT_TRUE(ws->pasJoker->gameObject()->activeSelf()) << "two open: 1 and 5";
  SolveAndNext();  // 5: four correct, question 1 is the last open one
  EXPECT_EQ(ws->soruSayac, 1);
  EXPECT_FALSE(ws->pasJoker->gameObject()->activeSelf());
  EXPECT_TRUE(ws->katJoker->gameObject()->activeSelf());
  EXPECT_TRUE(ws->anlamJoker->gameObject()->activeSelf());
  // Even called directly, the last open question cannot be passed.
  const int shownBefore = ws->soruSayisi;
  ws->PasGec();
  EXPECT_EQ(ws->soruSayisi, shownBefore);
  EXPECT_EQ(ws->soruSayac, 1);
}

TEST_F(PuzzleTest, PassOnTheFirstQuestionMarksItAndShowsTheSecond) {
  StartDuelRun({0, 1, 2, 3, 4});
  const std::string line = ws->kelimeler;
  ws->PasGec();
  EXPECT_EQ(ws->kelimeler, line + " - ");
  EXPECT_EQ(ws->besliIcons[0]->GetComponent<engine::Image>()->sprite, "mark/wrong");
  EXPECT_EQ(ws->besliIcons[1]->GetComponent<engine::Image>()->sprite, "mark/empty");
  EXPECT_EQ(ws->soruSayac, 2);
  EXPECT_EQ(Tag(), "3/1");
  // From the fifth question shown on, passes add nothing to the line.
  ws->PasGec();
  ws->PasGec();
  EXPECT_EQ(ws->soruSayisi, 4);
  ws->PasGec();
  EXPECT_EQ(ws->kelimeler, line + " -  -  -  - ");
  EXPECT_EQ(ws->soruSayisi, 5);
  const std::string after = ws->kelimeler;
  ws->PasGec();
  EXPECT_EQ(ws->soruSayisi, 6);
  EXPECT_EQ(ws->kelimeler, after);
}

}  // namespace
}  // namespace hf::testing
