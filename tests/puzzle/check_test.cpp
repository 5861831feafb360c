// The answer check, scoring, the duel's question values and the jokers.
#include <map>

#include "puzzle_fixture.hpp"

namespace hf::testing {
namespace {

// Plays generated words through taps on a simulated clock and checks what a solve earns. The last
// swap starts a 0.2 s wait, then the row is compared with the word and the pool stops. Rep2 books
// the solve a second later, and the next question or the end of the duel follows after one more
// second. The Advance calls are placed just before and just after those moments, so changing a
// delay in the screen shifts the expected results here. The duel tests add question values, joker
// prices and passes on top of the same sequence.
TEST_F(PuzzleTest, ASolveCountsAfterTheCheckAndRep2PlacesTheTilesASecondLater) {
  StartLevelAttempt(0);
  // Gets past the question's free first second, so the countdown is really running when the solve
  // has to stop it.
  eng->Advance(1.5);
  for (auto p : SolvingPairs()) TapPair(p);
  eng->Advance(0.15);
  EXPECT_FALSE(ws->cont->activeSelf()) << "the check waits 0.2 s";
  eng->Advance(0.1);
  EXPECT_EQ(ws->wordx, ws->words[0].word);
  EXPECT_TRUE(ws->cont->activeSelf());
  EXPECT_TRUE(ws->cont2->activeSelf());
  // The highlight behind the solved row, by word length.
  const std::map<size_t, engine::Vec2> highlight = {
      {3, {9, 3.333333f}}, {4, {10, 2.5f}},       {5, {11, 2}},    {6, {12, 1.666667f}},  {7, {13, 1.428571f}},
      {8, {14, 1.25f}},    {9, {15, 1.111111f}}, {10, {16, 1}},   {11, {17, 0.909091f}}, {12, {18, 0.833333f}}};
  // Stops here for a length missing from the table, because at() on the next line would throw. The
  // table follows x = length + 6 and y = 10 / length, so a five-letter word gets {11, 2}.
  ASSERT_TRUE(highlight.count(Target().size())) << Target().size();
  const engine::Vec2 want = highlight.at(Target().size());
  EXPECT_FLOAT_EQ(ws->bg->rect.localScale.x, want.x);
  EXPECT_NEAR(ws->bg->rect.localScale.y, want.y, 1e-5);
  EXPECT_FLOAT_EQ(ws->bg->rect.localScale.z, 1);
  EXPECT_EQ(ws->RunningRoutines(), 0) << "the countdown stopped with the solve";
  EXPECT_TRUE(ws->updt);
  // Read after the check has stopped the countdown, so it can be compared again once the next
  // question is up.
  const float pool = ws->timeLimit;
  eng->Advance(1.0);
  EXPECT_FALSE(ws->updt) << "solved placement";
  EXPECT_TRUE(ws->bg->activeSelf());
  EXPECT_EQ(ws->soruSayac, 1);
  EXPECT_EQ(ws->besliIcons[0]->GetComponent<engine::Image>()->sprite, "mark/right");
  eng->Advance(1.0);
  EXPECT_EQ(Tag(), "1/" + std::to_string(ws->list1[1])) << "the next question a second later";
  EXPECT_FALSE(ws->cont2->activeSelf());
  EXPECT_FALSE(ws->cont->activeSelf());
  EXPECT_FALSE(ws->bg->activeSelf());
  // The next question appeared about 2.2 s after the last tap, so this ends about 0.95 s into it,
  // still inside the second in which its countdown leaves the pool alone.
  eng->Advance(0.9);
  EXPECT_FLOAT_EQ(ws->timeLimit, pool) << "the pool stood still since the solve";
}

TEST_F(PuzzleTest, ASolvedRowTakesNoMoreTapsAndCountsOnce) {
  StartLevelAttempt(0);
  for (auto p : SolvingPairs()) TapPair(p);
  eng->Advance(0.3);
  ASSERT_TRUE(ws->cont->activeSelf());
  // Swapping two tiles and back would spell the word again.
  Tap(0);
  Tap(1);
  Tap(0);
  Tap(1);
  // Two swaps of the same tiles give this row back even if the taps were taken, so the solve count
  // further down is what shows that nothing was scored twice.
  EXPECT_EQ(ws->Row(), Target());
  eng->Advance(0.3);
  // Calls the check directly, without a tap, to show that a row already solved is not counted
  // again by that way either.
  ws->CheckWord();
  eng->Advance(2.0);
  EXPECT_EQ(ws->soruSayac, 1) << "one question solved, not two";
  EXPECT_EQ(Tag(), "1/" + std::to_string(ws->list1[1]));
}

// The row spelled 0.15 s before the shown seconds reach 0 is too late.
TEST_F(PuzzleTest, ASolveLessThanTheCheckDelayBeforeTimeUpDoesNotCount) {
  ws->quizType = QuizType::Duel;
  StartDuelRun({0, 1, 2, 3, 4});
  ws->timeLimit = 2.0f;  // shown seconds reach 0 at 2.5 s after the tiles
  ws->ShowScramble(0);
  auto pairs = SolvingPairs();
  ASSERT_FALSE(pairs.empty());
  for (size_t i = 0; i + 1 < pairs.size(); ++i) TapPair(pairs[i]);
  eng->Advance(2.35);
  EXPECT_EQ(timeUps, 0);
  TapPair(pairs.back());
  eng->Advance(0.3);
  EXPECT_EQ(timeUps, 1);
  EXPECT_NE(ws->wordx, ws->words[0].word) << "the waiting check was stopped";
  EXPECT_FALSE(ws->cont->activeSelf());
  eng->Advance(3);
  EXPECT_EQ(ws->duelDogruSayisi, 0);
  EXPECT_EQ(ws->duelSkor[0], 0);
  EXPECT_EQ(ws->RunningRoutines(), 0);
}

TEST_F(PuzzleTest, ASolveMoreThanTheCheckDelayBeforeTimeUpCounts) {
  StartDuelRun({0, 1, 2, 3, 4});
  ws->timeLimit = 2.0f;
  ws->ShowScramble(0);
  auto pairs = SolvingPairs();
  for (size_t i = 0; i + 1 < pairs.size(); ++i) TapPair(pairs[i]);
  // Here the check is due at 2.2 + 0.2 = 2.4 s, a tenth of a second before the pool would show 0.
  eng->Advance(2.2);
  TapPair(pairs.back());
  eng->Advance(0.3);
  EXPECT_EQ(ws->wordx, ws->words[0].word);
  EXPECT_TRUE(ws->cont->activeSelf());
  const float pool = ws->timeLimit;
  // Reaches 4.0 s: Rep2 has booked the score at about 3.4 s, and the next question is not due
  // until about 4.4 s.
  eng->Advance(1.5);
  EXPECT_EQ(timeUps, 0) << "the solve stopped the pool";
  EXPECT_FLOAT_EQ(ws->timeLimit, pool);
  EXPECT_EQ(ws->duelSkor[0], 20);
}

struct JokerCase {
  std::string name;
  std::vector<char> jokers;  // 'c' category, 'm' meaning
  std::vector<int> values;   // kategorii value after each
  // Category takes 1 off and meaning 2, so -3 means both. A solve adds 4, which gives 1 to 4: a
  // positive value marks a solved question and still tells which jokers were used.
  int state;                 // SoruDurum before the solve
  int earned;
};

// Runs one joker sequence per case on question 3, worth 60, where category costs 15 and meaning
// 30.
class DuelJokers : public PuzzleTest, public ::testing::WithParamInterface<JokerCase> {};

std::string Header(int k, int value) {
  return std::to_string(k) + ". Kelime: Değeri <color=lime>" + std::to_string(value) + " Puan</color>";
}

TEST_P(DuelJokers, QuestionThreeValuesAndEarnings) {
  const JokerCase c = GetParam();
  StartDuelRun({0, 1, 2, 3, 4});
  // Two passes lead to question 3. Its board value is 2, which is below 90, so it reads entry 2 of
  // file 5.
  ws->PasGec();
  ws->PasGec();
  ASSERT_EQ(ws->soruSayac, 3);
  EXPECT_EQ(ws->kategorii->text, Header(3, 60));
  EXPECT_EQ(ws->katDuelP1->text, "Kategoriyi Göster\n<color=red>(-15 Puan)</color>");
  EXPECT_EQ(ws->katDuelP->text, "(-30) Puan");
  EXPECT_EQ(ws->kat2->text, "Anlamı: <color=yellow> 5/2</color>");
  EXPECT_FALSE(ws->katGO->activeSelf());
  for (size_t i = 0; i < c.jokers.size(); ++i) {
    if (c.jokers[i] == 'c') {
      // The button names run crosswise to their effect: anlamJoker reveals the category, and
      // katJoker below opens the meaning.
      ws->anlamJoker->Press();
      EXPECT_EQ(ws->katDuelP1->text, "<color=lime>" + BankCategory(5, 2) + "</color>");
      EXPECT_FALSE(ws->anlamJoker->interactable);
      EXPECT_EQ(ws->anim->current, "QuizDuelTip");
    } else {
      ws->katJoker->Press();
      EXPECT_TRUE(ws->katGO->activeSelf()) << "the meaning box opens";
      EXPECT_FALSE(ws->katJoker->gameObject()->activeSelf());
    }
    EXPECT_EQ(ws->kategorii->text, Header(3, c.values[i])) << c.name << " joker " << i;
  }
  // A joker used once does nothing more.
  for (char j : c.jokers) {
    // Calls the handlers directly, since the buttons are disabled or hidden by now. The used state
    // itself has to keep the price from being taken twice.
    if (j == 'c') ws->KatipucuKatGoster();
    if (j == 'm') ws->KatipucuGoster();
  }
  // The case without jokers has no values, and back() on an empty vector is undefined.
  if (!c.values.empty()) {
    EXPECT_EQ(ws->kategorii->text, Header(3, c.values.back()));
  }
  EXPECT_EQ(ws->SoruDurum[2], c.state);
  SolveAndNext();
  EXPECT_EQ(ws->SoruDurum[2], c.state + 4);
  EXPECT_EQ(ws->duelSkor[2], c.earned);
  EXPECT_EQ(ws->duelDogruSayisi, 1);
  EXPECT_EQ(ws->besliIcons[2]->GetComponent<engine::Image>()->sprite, "mark/right");
}

// Both orders of the two jokers are listed because the value in between differs, 45 or 30, while
// both end at 60 - 15 - 30 = 15.
INSTANTIATE_TEST_SUITE_P(
    Jokers, DuelJokers,
    ::testing::Values(JokerCase{"none", {}, {}, 0, 60}, JokerCase{"category", {'c'}, {45}, -1, 45},
                      JokerCase{"meaning", {'m'}, {30}, -2, 30},
                      JokerCase{"categoryThenMeaning", {'c', 'm'}, {45, 15}, -3, 15},
                      JokerCase{"meaningThenCategory", {'m', 'c'}, {30, 15}, -3, 15}),
    [](const auto& info) { return info.param.name; });

TEST_F(PuzzleTest, DuelValuesWithoutJokersAre20To100) {
  StartDuelRun({0, 1, 2, 3, 4});
  for (int k = 1; k <= 5; ++k) {
    // Read before the solve, because SolveAndNext already brings up the following question.
    EXPECT_EQ(ws->kategorii->text, Header(k, 20 * k));
    SolveAndNext();
  }
  EXPECT_EQ(std::vector<int32_t>(ws->duelSkor.begin(), ws->duelSkor.end()),
            (std::vector<int32_t>{20, 40, 60, 80, 100}));
}

TEST_F(PuzzleTest, APassedQuestionComesBackWithItsJokersUsed) {
  StartDuelRun({0, 1, 2, 3, 4});
  ws->KatipucuKatGoster();  // category on question 1
  ws->PasGec();
  ws->KatipucuGoster();  // meaning on question 2
  ws->KatipucuGoster2();
  ws->PasGec();
  SolveAndNext();  // 3
  SolveAndNext();  // 4
  SolveAndNext();  // 5
  ASSERT_EQ(ws->soruSayac, 1);
  // Question 1 was worth 20 and its category joker cost 5. The reduced value has to survive the
  // pass.
  EXPECT_EQ(ws->kategorii->text, Header(1, 15));
  EXPECT_EQ(ws->katDuelP1->text, "<color=lime>" + BankCategory(1, 0) + "</color>");
  EXPECT_FALSE(ws->anlamJoker->interactable);
  EXPECT_FALSE(ws->katGO->activeSelf());
  EXPECT_TRUE(ws->katJoker->gameObject()->activeSelf());
  EXPECT_EQ(ws->katDuelP->text, "(-10) Puan");
  // Questions 3 to 5 are solved, so passing question 1 leads straight to question 2, the other
  // open one.
  ws->PasGec();
  ASSERT_EQ(ws->soruSayac, 2);
  // Question 2 starts at 40 and its meaning joker cost 20. The category joker is still unused and
  // priced at 10.
  EXPECT_EQ(ws->kategorii->text, Header(2, 20));
  EXPECT_TRUE(ws->katGO->activeSelf());
  EXPECT_FALSE(ws->katJoker->gameObject()->activeSelf());
  EXPECT_TRUE(ws->anlamJoker->interactable);
  EXPECT_EQ(ws->katDuelP1->text, "Kategoriyi Göster\n<color=red>(-10 Puan)</color>");
  EXPECT_EQ(ws->kat2->text, "Anlamı: <color=yellow> 3/1</color>");
}

TEST_F(PuzzleTest, TheFifthCorrectAnswerEndsThePlayersDuelASecondAfterRep2) {
  StartDuelRun({0, 1, 2, 3, 4});
  for (int k = 1; k <= 4; ++k) SolveAndNext();
  for (auto p : SolvingPairs()) TapPair(p);
  // Ends at 1.3 s after the last tap. Rep2 ran at about 1.2 s, so the duel's end is due at about
  // 2.2 s: the next two steps stop at 2.1 s and 2.3 s.
  eng->Advance(0.3 + 1.0);  // check, then Rep2
  EXPECT_EQ(ws->duelDogruSayisi, 5);
  EXPECT_EQ(duelEnds, 0);
  eng->Advance(0.8);
  EXPECT_EQ(duelEnds, 0);
  eng->Advance(0.2);
  EXPECT_EQ(duelEnds, 1);
  const int shown = ws->soruSayisi;
  eng->Advance(3);
  EXPECT_EQ(ws->soruSayisi, shown) << "no further question";
  EXPECT_EQ(duelEnds, 1);
}

// In a level attempt the duel handlers must leave value, question number and states untouched,
// even when called directly.
TEST_F(PuzzleTest, JokersActOnlyOnAnOpenDuelQuestion) {
  StartLevelAttempt(0);
  const std::string header = ws->kategorii->text;
  ws->KatipucuKatGoster();
  ws->KatipucuGoster();
  ws->PasGec();
  EXPECT_EQ(ws->kategorii->text, header);
  EXPECT_EQ(ws->soruSayac, 0);
  EXPECT_EQ(ws->SoruDurum, (std::vector<int32_t>{0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace hf::testing
