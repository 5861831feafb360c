// The question countdown, the standalone countdown display and the tick.
#include "puzzle/zaman_sayac.hpp"
#include "puzzle_fixture.hpp"

namespace hf::testing {
namespace {

// Checks how a pool of seconds becomes the number on screen, and when that number ends a question.
// A countdown leaves its pool alone for the first second, then takes off the frame time and shows
// the rest rounded half to even, green from 10 up and red below. Time is up as soon as 0 is shown,
// which happens at a pool of 0.5. The same rules are tested on the puzzle screen and on the
// standalone display, followed by the tick sound.
const engine::Color kGreen{0, 1, 0, 1};
const engine::Color kRed{1, 0, 0, 1};

// Halves decide when a game ends: 0.5 must give 0, while rounding halves upward would show 1 and
// keep the countdown going for another half second.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(1.5), 2);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(2.4999), 2);
  EXPECT_EQ(RoundHalfEven(2.5001), 3);
  EXPECT_EQ(RoundHalfEven(0.49), 0);
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
  EXPECT_EQ(RoundHalfEven(-1.5), -2);
}

// The colour follows the shown number and not the pool: 9.6 shows 10 and is green, 9.4 shows 9 and
// is red. A pool below zero is shown as 0.
struct ShownCase {
  float pool;  // timeLimit after the frame
  int shown;
  bool green;
  bool timeUp;
};

class Shown : public PuzzleTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(Shown, SecondsAndColour) {
  const ShownCase c = GetParam();
  // Adds the frame time that the tick takes off again. A quarter is exact in binary, so the 0.5
  // case lands exactly on the half.
  ws->timeLimit = c.pool + 0.25f;
  EXPECT_EQ(ws->TickTimeLimit(0.25), c.timeUp);
  EXPECT_EQ(ws->zamansayaç, c.shown);
  EXPECT_EQ(ws->süreText->text, std::to_string(c.shown));
  EXPECT_EQ(ws->süreText->color, c.green ? kGreen : kRed);
}

INSTANTIATE_TEST_SUITE_P(Pools, Shown,
                         ::testing::Values(ShownCase{10.4f, 10, true, false}, ShownCase{9.6f, 10, true, false},
                                           ShownCase{9.4f, 9, false, false}, ShownCase{0.6f, 1, false, false},
                                           ShownCase{0.5f, 0, false, true}, ShownCase{45.f, 45, true, false},
                                           ShownCase{-2.f, 0, false, true}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(PuzzleTest, ThePoolStandsStillForTheFirstSecondOfAQuestion) {
  StartLevelAttempt(10);  // 45 seconds
  // A marker no countdown would write, so an untouched text can be told from one rewritten with
  // the same number.
  ws->süreText->text = "-";
  eng->Advance(0.95);
  EXPECT_EQ(ws->süreText->text, "-");
  EXPECT_FLOAT_EQ(ws->timeLimit, 45);
  eng->Advance(0.1);
  EXPECT_EQ(ws->süreText->text, "45");
  EXPECT_LT(ws->timeLimit, 45);
  EXPECT_EQ(ws->süreText->color, kGreen);
  // 2.05 s have passed and the first was free, so 1.05 s are gone from the pool. The tolerance
  // leaves room for the frame step.
  eng->Advance(1.0);
  EXPECT_NEAR(ws->timeLimit, 45 - 1.05, 0.05) << "then it runs with the clock";
}

TEST_F(PuzzleTest, TimeUpAtHalfASecondStopsEveryRoutineAndEndsTheMode) {
  StartLevelAttempt(0);
  // The pool reaches 0.5 after the free second plus one more, at 2.0 s. The steps below stop at
  // 1.95 s and 2.05 s.
  ws->timeLimit = 1.5f;
  ws->ShowScramble(ws->currentWord);
  Tap(0);
  Tap(1);  // a check waiting when time runs out is stopped too
  eng->Advance(1.95);
  EXPECT_EQ(timeUps, 0);
  EXPECT_EQ(ws->süreText->text, "1");
  eng->Advance(0.1);
  EXPECT_EQ(timeUps, 1);
  EXPECT_EQ(ws->zamansayaç, 0);
  EXPECT_EQ(ws->süreText->text, "0");
  EXPECT_LE(ws->timeLimit, 0.5f);
  // Together with the line above this shows that the pool stopped in the frame where it first
  // reached the half, and did not run on to zero.
  EXPECT_GT(ws->timeLimit, 0.45f);
  EXPECT_EQ(ws->RunningRoutines(), 0);
  Tap(2);
  Tap(3);
  eng->Advance(5);
  EXPECT_EQ(timeUps, 1) << "once";
  // The row spelled after time-up does not count.
  for (auto p : SolvingPairs()) TapPair(p);
  EXPECT_NE(ws->Row(), Target()) << "taps are refused";
  ws->CheckWord();
  eng->Advance(3);
  EXPECT_FALSE(ws->cont->activeSelf());
  EXPECT_EQ(ws->soruSayac, 0);
}

TEST_F(PuzzleTest, ALongFrameThatOvershootsZeroStillEndsTheMode) {
  StartLevelAttempt(0);
  ws->timeLimit = 2.f;
  ws->ShowScramble(ws->currentWord);
  eng->Advance(1.1);
  // One frame takes the pool from about 1.9 to about -0.6, so it never stops at a value that
  // rounds to 0. The end has to be recognised below zero too.
  eng->Frame(2.5);  // the game was away for a while
  EXPECT_EQ(timeUps, 1);
  EXPECT_EQ(ws->süreText->text, "0");
}

TEST_F(PuzzleTest, TheCountdownOfAQuestionEndsWhenAnotherIsShown) {
  StartLevelAttempt(0);
  eng->Advance(1.5);
  ws->ShowScramble(ws->list1[2]);
  // Two countdowns running together would both draw on the one pool, so showing a question must
  // stop the earlier one.
  EXPECT_EQ(ws->RunningRoutines(), 1);
  const float pool = ws->timeLimit;
  eng->Advance(0.9);
  EXPECT_FLOAT_EQ(ws->timeLimit, pool) << "the new question's first second is free; the old countdown is gone";
}

// With nothing in the pool, the countdown ends after its first second and starts the check instead
// of reporting time-up. The check then takes its usual 0.2 s, reads the unsolved row and scores
// nothing.
TEST_F(PuzzleTest, AnEmptyPoolAtAQuestionsStartRunsTheCheckAndEnds) {
  StartDuelRun({0, 1, 2, 3, 4});
  ws->timeLimit = 0;
  ws->ShowScramble(0);
  eng->Advance(1.1);
  EXPECT_EQ(ws->RunningRoutines(), 1) << "only the check remains";
  eng->Advance(0.3);
  EXPECT_EQ(ws->RunningRoutines(), 0);
  EXPECT_EQ(ws->wordx, puzzle::ToUtf8(ws->Row()));
  EXPECT_FALSE(ws->cont->activeSelf());
  EXPECT_EQ(timeUps, 0);
}

// Puts the standalone countdown on an object of its own. Its text begins as "start", so a test can
// see whether the countdown has written to it.
class SayacTest : public PuzzleTest {
 protected:
  void SetUp() override {
    // Must come first, because it creates the engine and the canvas used below.
    PuzzleTest::SetUp();
    auto* g = eng->CreateObject("ResultCountdown", canvas);
    text = g->AddComponent<engine::Text>();
    text->text = "start";
    sayac = g->AddComponent<ZamanSayac>();
    sayac->süreText = text;
  }
  engine::Text* text = nullptr;
  ZamanSayac* sayac = nullptr;
};

TEST_F(SayacTest, StartedWithZeroWaitsASecondAndEndsWithoutATouch) {
  // Starts the countdown by operation name with its seconds as a string, the other tests call
  // StartSayac directly.
  ASSERT_TRUE(sayac->RunOperation("StartSayac", {"0"}));
  EXPECT_EQ(sayac->RunningRoutines(), 1);
  eng->Advance(1.1);
  EXPECT_EQ(sayac->RunningRoutines(), 0);
  EXPECT_EQ(text->text, "start");
}

TEST_F(SayacTest, CountsDownAfterASecondAndStopsAtZero) {
  sayac->StartSayac(12);
  eng->Advance(0.95);
  EXPECT_EQ(text->text, "start");
  eng->Advance(0.1);
  EXPECT_EQ(text->text, "12");
  EXPECT_EQ(text->color, kGreen);
  // 3.55 s in, less the free second, leaves 12 - 2.55 = 9.45, shown as a red 9.
  eng->Advance(2.5);
  EXPECT_EQ(text->text, "9");
  EXPECT_EQ(text->color, kRed);
  eng->Advance(9);
  EXPECT_EQ(sayac->zamansayaç, 0);
  EXPECT_EQ(text->text, "0");
  EXPECT_EQ(sayac->RunningRoutines(), 0);
  EXPECT_GT(sayac->timeLimit, 0.45f) << "stopped as soon as 0 was shown";
}

TEST_F(SayacTest, ANewStartReplacesARunningCountdown) {
  sayac->StartSayac(30);
  eng->Advance(2);
  sayac->StartSayac(20);
  EXPECT_EQ(sayac->RunningRoutines(), 1);
  eng->Advance(2);
  // The new start has its own free second, so two seconds later 20 has dropped by one. A surviving
  // old countdown would have taken more.
  EXPECT_NEAR(sayac->timeLimit, 19, 0.05);
}

TEST_F(PuzzleTest, AudioCountPlaysItsOwnSourceOnce) {
  auto* g = eng->CreateObject("Countdown", canvas);
  auto* src = g->AddComponent<engine::AudioSource>();
  src->clip = "tick";
  auto* ac = g->AddComponent<AudioCountdown>();
  // Nothing here assigns asource: the component has found the source that was added to its object
  // before it.
  EXPECT_EQ(ac->asource.get(), src);
  ASSERT_TRUE(ac->RunOperation("AudioCount"));
  EXPECT_EQ(src->playCount, 1);
  EXPECT_TRUE(src->isPlaying());
}

}  // namespace
}  // namespace hf::testing
