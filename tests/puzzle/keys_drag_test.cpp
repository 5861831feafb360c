// Keyboard and drag play: keys and drags become the same tile taps as a
// finger's, so the check and the scoring see no difference.
#include "puzzle_fixture.hpp"

namespace hf::testing {
namespace {

using K = engine::Engine::GameKey;

class KeysDragTest : public PuzzleTest {
 protected:
  void SetUp() override {
    PuzzleTest::SetUp();
    StartLevelAttempt(0);
    eng->Advance(0.1);
    ASSERT_GE(ws->charObjects.size(), 5u);
  }
  bool Key(K k, char32_t c = 0) { return eng->GameKeyPress(k, c); }
  // Moves the cursor to row position i with the arrows.
  void CursorTo(int32_t i) {
    for (int guard = 0; ws->keyCursor != i && guard < 40; ++guard) Key(K::Right);
    ASSERT_EQ(ws->keyCursor, i);
  }
  int SwipePlays() const { return ws->swipe ? ws->swipe->playCount : 0; }
};

TEST_F(KeysDragTest, ALetterTapsTheNextTileHoldingItAndASecondLetterSwaps) {
  const std::u16string row = ws->Row();
  // The first letter of the row, typed: the first tile holding it is selected.
  EXPECT_TRUE(Key(K::Letter, row[0]));
  EXPECT_EQ(ws->keyCursor, 0);
  ASSERT_TRUE(ws->firstSelected);
  EXPECT_EQ(ws->firstSelected->index, 0);
  // The last tile's letter (upper case typed as lower): the two swap.
  const char32_t last = row.back();
  const int32_t n = static_cast<int32_t>(row.size());
  int32_t expect = 1;
  while (expect < n && row[static_cast<size_t>(expect)] != row.back()) ++expect;
  const int before = SwipePlays();
  EXPECT_TRUE(Key(K::Letter, last >= U'a' && last <= U'z' ? last - U'a' + U'A' : last));
  EXPECT_EQ(ws->keyCursor, expect);
  std::u16string swapped = row;
  std::swap(swapped[0], swapped[static_cast<size_t>(expect)]);
  EXPECT_EQ(ws->Row(), swapped);
  EXPECT_FALSE(ws->firstSelected) << "a swap leaves nothing selected, as two taps do";
  EXPECT_EQ(SwipePlays(), before + (ws->swipe ? 1 : 0));
  // A letter no tile holds does nothing.
  EXPECT_FALSE(Key(K::Letter, U'#'));
  EXPECT_EQ(ws->Row(), swapped);
}

TEST_F(KeysDragTest, ArrowsMoveTheCursorAroundTheRowAndConfirmTapsUnderIt) {
  const int32_t n = static_cast<int32_t>(ws->charObjects.size());
  EXPECT_EQ(ws->keyCursor, -1);
  Key(K::Left);
  EXPECT_EQ(ws->keyCursor, n - 1) << "left from nowhere: the last tile";
  Key(K::Right);
  EXPECT_EQ(ws->keyCursor, 0) << "right past the end wraps to the first";
  Key(K::Right);
  Key(K::Confirm);
  ASSERT_TRUE(ws->firstSelected);
  EXPECT_EQ(ws->firstSelected->index, 1);
  Key(K::Right);
  eng->Advance(0.05);
  EXPECT_EQ(ws->charObjects[2]->image->color, ws->cursorColor);
  EXPECT_EQ(ws->charObjects[0]->image->color, ws->charObjects[0]->normalColor) << "only the cursor's tile is tinted";
  Key(K::Confirm);  // swaps 1 and 2
  EXPECT_FALSE(ws->firstSelected);
}

TEST_F(KeysDragTest, AWordSolvedByKeysCountsAsOneSolvedByTaps) {
  for (auto [i, j] : SolvingPairs()) {
    CursorTo(static_cast<int32_t>(i));
    Key(K::Confirm);
    CursorTo(static_cast<int32_t>(j));
    Key(K::Confirm);
  }
  EXPECT_EQ(ws->Row(), Target());
  eng->Advance(0.3);
  EXPECT_FALSE(Key(K::Confirm)) << "a solved row takes no key";
  eng->Advance(1.0);
  EXPECT_EQ(ws->soruSayac, 1) << "the solve counted: the level went on";
}

TEST_F(KeysDragTest, ATileDraggedOntoAnotherSwapsThemAsTwoTapsWould) {
  const std::u16string row = ws->Row();
  // A tile selected before the drag is let go: exactly the dragged two swap.
  Tap(1);
  const int before = SwipePlays();
  CharObject* a = ws->charObjects[0].get();
  CharObject* c = ws->charObjects[3].get();
  EXPECT_TRUE(a->OnDragOnto(c->gameObject()));
  std::u16string swapped = row;
  std::swap(swapped[0], swapped[3]);
  EXPECT_EQ(ws->Row(), swapped);
  EXPECT_FALSE(ws->firstSelected);
  for (auto& t : ws->charObjects) EXPECT_FALSE(t->isSelected);
  EXPECT_EQ(SwipePlays(), before + (ws->swipe ? 1 : 0));
  // Onto itself, or onto something that is no tile: nothing.
  EXPECT_FALSE(a->OnDragOnto(a->gameObject()));
  EXPECT_FALSE(a->OnDragOnto(ws->quizPanel.get()));
  EXPECT_EQ(ws->Row(), swapped);
}

}  // namespace
}  // namespace hf::testing

namespace hf::testing {
namespace {

// Game feel on the game clock: the last ten seconds tick and pulse, a solve pops.
TEST_F(PuzzleTest, TheLastTenSecondsTickAndPulseAndASolvePops) {
  auto* tick = ws->quizPanel->AddComponent<engine::AudioSource>();
  tick->clip = "tick";
  ws->tickSound = tick;
  StartLevelAttempt(0);
  ws->timeLimit = 11.2f;
  eng->Advance(1.0);  // the pool waits its first second
  eng->Advance(1.5);  // 11 → 10 shown: not yet the last ten
  EXPECT_EQ(ws->countdownTicks, 0);
  EXPECT_EQ(tick->playCount, 0);
  eng->Advance(0.22);  // 9 shown, just now
  EXPECT_EQ(ws->zamansayaç, 9);
  EXPECT_EQ(ws->countdownTicks, 1);
  EXPECT_EQ(tick->playCount, 1);
  const auto& scale = ws->süreText->gameObject()->rect.localScale;
  EXPECT_GT(scale.x, 1.05f) << "the countdown pulses";
  eng->Advance(0.5);
  EXPECT_FLOAT_EQ(scale.x, 1.f) << "and settles again before the next second";
  eng->Advance(3.0);  // 8, 7, 6, 5 (partly)
  EXPECT_EQ(ws->countdownTicks, 1 + (9 - ws->zamansayaç));

  // A solve: the tiles pop up and back within a moment.
  for (auto p : SolvingPairs()) TapPair(p);
  eng->Advance(0.2 + 0.1 + 0.2);
  EXPECT_GT(ws->charObjects[0]->gameObject()->rect.localScale.x, 1.03f);
  eng->Advance(0.4);
  EXPECT_FLOAT_EQ(ws->charObjects[0]->gameObject()->rect.localScale.x, 1.f);
  const int ticks = ws->countdownTicks;
  eng->Advance(2.0);
  EXPECT_EQ(ws->countdownTicks, ticks) << "a solved word stops the pool, and the ticks with it";
}

}  // namespace
}  // namespace hf::testing
