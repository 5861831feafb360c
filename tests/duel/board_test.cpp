// The duel board: drawing, its database layout, and who reads which half.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "../support/game_fixture.hpp"
#include "duel/board.hpp"
#include "platform/database/value.hpp"
#include "scripted_draw.hpp"

namespace hf {
namespace {

using testing::ScriptedDraw;

// A set drops repeats, so equal sizes mean that no value occurs twice.
bool PairwiseDifferent(const std::vector<int32_t>& b) {
  return std::set<int32_t>(b.begin(), b.end()).size() == b.size();
}

// The distribution includes both its ends while a Draw excludes its upper one, hence the minus 1.
// The generator is held by reference and must outlive the returned function.
duel::Draw Seeded(std::mt19937& gen) {
  return [&gen](int min, int maxExclusive) { return std::uniform_int_distribution<int>(min, maxExclusive - 1)(gen); };
}

TEST(BoardDraw, FirstRoomBoardSkipsZeroAndRepeats) {
  // Ten zeros stand before the first board: a drawn 0 is always drawn again,
  // as is a value already taken by an earlier slot.
  std::vector<int32_t> indexsSoru(10, 0);
  ScriptedDraw d({0, 7, 7, 0, 179, 3, 3, 3, 90, 1, 2, 0, 4, 5, 6, 8});
  const auto board = duel::DrawRoomBoard(indexsSoru, d.Fn());
  EXPECT_EQ(board, (std::vector<int32_t>{7, 179, 3, 90, 1, 2, 4, 5, 6, 8}));
  EXPECT_EQ(indexsSoru, board);
  // Sixteen values for ten slots: three zeros and three repeats are refused, and nothing is drawn
  // beyond the script.
  EXPECT_EQ(d.next, d.values.size());
  // The upper end is exclusive, so 179 is the highest index a board can hold.
  for (const auto& r : d.ranges) EXPECT_EQ(r, std::make_pair(0, 180));
}

TEST(BoardDraw, RoomBoardSlotRuleAgainstThePreviousBoard) {
  // Previous board 10..19. Slot 0 cannot take 19 (still in slot 9) nor 10
  // (its own old value); slot 9 may take 10 again, since slot 0 no longer
  // holds it; slot 5 cannot take 17 (still in slot 7) but may take 12.
  std::vector<int32_t> indexsSoru{10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  ScriptedDraw d({19, 10, 100, 101, 102, 103, 104, 17, 12, 105, 106, 107, 10});
  // The list is both input and output: it holds the previous board on entry and the new one on
  // return, which is what makes the slot rule depend on order.
  const auto board = duel::DrawRoomBoard(indexsSoru, d.Fn());
  EXPECT_EQ(board, (std::vector<int32_t>{100, 101, 102, 103, 104, 12, 105, 106, 107, 10}));
  EXPECT_EQ(d.next, d.values.size());
}

TEST(BoardDraw, RoomBoardPropertiesOverManyBoards) {
  std::mt19937 gen(42);
  std::vector<int32_t> indexsSoru(10, 0);
  // A separate copy is needed because the draw overwrites indexsSoru.
  std::vector<int32_t> previous = indexsSoru;
  for (int n = 0; n < 300; ++n) {
    const auto board = duel::DrawRoomBoard(indexsSoru, Seeded(gen));
    ASSERT_EQ(board.size(), 10u);
    ASSERT_TRUE(PairwiseDifferent(board));
    // Zero is ruled out only here, where the previous board is all zeros. Later boards may hold
    // it, since it is then an index like the others.
    if (n == 0) {
      ASSERT_EQ(std::count(board.begin(), board.end(), 0), 0);
    }
    // Slot i is compared with old slots i to 9, as the earlier ones are already overwritten when
    // it is drawn. Slot 3 may take the old value of slot 1, but not that of slot 3 or 7.
    for (int i = 0; i < 10; ++i) {
      ASSERT_GE(board[i], 0);
      ASSERT_LT(board[i], 180);
      // An old value may come back only in a slot after its old one.
      for (int j = i; j < 10; ++j) ASSERT_NE(board[i], previous[j]) << "board " << n << " slot " << i;
    }
    previous = board;
  }
}

TEST(BoardDraw, RoomBoardOfWrongLengthIsMadeTenLong) {
  // Two entries can't serve as a previous board of ten slots; the draw must bring the list to full
  // length rather than index past its end.
  std::vector<int32_t> indexsSoru{5, 6};
  std::mt19937 gen(1);
  const auto board = duel::DrawRoomBoard(indexsSoru, Seeded(gen));
  EXPECT_EQ(board.size(), 10u);
  EXPECT_EQ(indexsSoru.size(), 10u);
  EXPECT_TRUE(PairwiseDifferent(board));
}

TEST(BoardDraw, FreshBoardNeverHoldsZero) {
  // Four of the fourteen values are refused: three zeros and the second 44. No previous board is
  // passed in, so zero is barred by the function itself.
  ScriptedDraw d({0, 0, 44, 44, 0, 45, 46, 47, 48, 49, 50, 51, 52, 53});
  EXPECT_EQ(duel::DrawFreshBoard(d.Fn()), (std::vector<int32_t>{44, 45, 46, 47, 48, 49, 50, 51, 52, 53}));
  std::mt19937 gen(7);
  for (int n = 0; n < 300; ++n) {
    const auto board = duel::DrawFreshBoard(Seeded(gen));
    ASSERT_TRUE(PairwiseDifferent(board));
    ASSERT_EQ(std::count(board.begin(), board.end(), 0), 0);
  }
}

// In text order "s10" comes right after "s1", so a reader following sorted keys would return 97
// second. The round trip shows that the slot number sets the order.
TEST(BoardValue, ReadsBackInOrder) {
  const std::vector<int32_t> values{3, 1, 4, 15, 9, 26, 5, 35, 8, 97};
  const db::Value v = duel::BoardValue(values);
  ASSERT_EQ(v.size(), 10u);
  EXPECT_EQ(v["s1"], 3);
  EXPECT_EQ(v["s10"], 97);
  EXPECT_EQ(duel::ReadBoard(db::Snapshot("Board", v)), values);
}

TEST(ReadBoard, StopsAtTheFirstUnreadableEntry) {
  struct Case {
    const char* name;
    db::Value board;
    std::vector<int32_t> expected;
  };
  const db::Value ten = duel::BoardValue({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  db::Value withBonuses = ten;
  // With the bonuses the object has twelve children, so the child count alone can't tell how many
  // entries to read.
  withBonuses["k0"] = 12;
  withBonuses["k5"] = 30;
  db::Value missing = ten;
  missing.erase("s4");
  db::Value text = ten;
  text["s3"] = "abc";
  db::Value numberText = ten;
  // Text made up of a number is converted, unlike "abc" above, which ends the reading.
  numberText["s2"] = "77";
  db::Value fraction = ten;
  fraction["s5"] = 2.5;
  db::Value nested = ten;
  nested["s1"] = db::Value{{"x", 1}};
  db::Value huge = ten;
  // 2 to the power of 40 doesn't fit an int32_t; the entry has to be refused, not cut down.
  huge["s6"] = int64_t{1} << 40;
  const Case cases[] = {
      {"ten entries", ten, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"time bonuses left over: stops after ten", withBonuses, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      // Nine children: only "s1".."s9" are asked for, "s4" ends it.
      {"missing entry", missing, {1, 2, 3}},
      {"text entry", text, {1, 2}},
      {"a number as text", numberText, {1, 77, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"fraction", fraction, {1, 2, 3, 4}},
      {"object", nested, {}},
      {"out of range", huge, {1, 2, 3, 4, 5}},
      {"a short board", duel::BoardValue({8, 9}), {8, 9}},
      {"not an object", db::Value("s1"), {}},
      {"absent", db::Value(), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(duel::ReadBoard(db::Snapshot("Board", c.board)), c.expected) << c.name;
}

class BoardExchange : public testing::GameFixture {};

TEST_F(BoardExchange, BothPostsLandInTheirHalvesAndEachSlotReadsTheOther) {
  const std::string path = "Main/Rooms/r1/Board";
  Write(path, duel::BoardValue({11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  // The two lists differ in every question, so swapped halves can't pass. The zeros show that an
  // unsolved question is still written as an entry.
  const std::vector<int32_t> a{10, 0, 30, 40, 50};
  const std::vector<int32_t> b{5, 10, 0, 20, 25};
  // Both posts go through UpdateChildren, which must leave the other slot's half alone; PlayerB
  // posting first makes the second post prove it.
  database->Ref(path).UpdateChildren(duel::PostedResults("PlayerB", b, 12));
  database->Ref(path).UpdateChildren(duel::PostedResults("PlayerA", a, 31));
  const db::Value board = Read(path);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(board["s" + std::to_string(i + 1)], b[i]) << "slot B's question " << i + 1;
    EXPECT_EQ(board["s" + std::to_string(i + 6)], a[i]) << "slot A's question " << i + 1;
  }
  EXPECT_EQ(board["k0"], 12);
  EXPECT_EQ(board["k5"], 31);
  // Ten entries and two time bonuses: the posts replaced the question indexes and added no other
  // keys.
  EXPECT_EQ(board.size(), 12u);

  struct Case {
    std::string slot;
    std::vector<int32_t> points;
    int32_t sure;
  };
  const db::Snapshot snap("Board", board);
  // The expected values are crossed: PlayerA reads b with 12, PlayerB reads a with 31.
  for (const Case& c : {Case{"PlayerA", b, 12}, Case{"PlayerB", a, 31}}) {
    const duel::OpponentHalf half = duel::ReadOpponentHalf(snap, c.slot);
    EXPECT_EQ(half.points, c.points) << c.slot;
    EXPECT_EQ(half.sure, c.sure) << c.slot;
    EXPECT_TRUE(half.complete()) << c.slot;
  }
}

TEST(OpponentHalf, DamagedHalvesAreIncomplete) {
  db::Value board = duel::BoardValue({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // No time bonus yet: the points read, the half is not complete.
  duel::OpponentHalf half = duel::ReadOpponentHalf(db::Snapshot("Board", board), "PlayerA");
  EXPECT_EQ(half.points, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(half.sure.has_value());
  EXPECT_FALSE(half.complete());
  // A broken entry keeps the ones before it.
  board["s8"] = "x";
  // The bonus is now there, so the half is incomplete only because its points stop after two.
  board["k5"] = 9;
  half = duel::ReadOpponentHalf(db::Snapshot("Board", board), "PlayerB");
  EXPECT_EQ(half.points, (std::vector<int32_t>{6, 7}));
  EXPECT_FALSE(half.complete());
  // Any slot name but "PlayerA" reads the second half.
  board["s8"] = 8;
  half = duel::ReadOpponentHalf(db::Snapshot("Board", board), "");
  EXPECT_EQ(half.points, (std::vector<int32_t>{6, 7, 8, 9, 10}));
  EXPECT_EQ(half.sure, 9);
}

TEST_F(BoardExchange, DatabaseComponentDrawsTheOwnRoomBoardIntoBothLists) {
  engine->Seed(5);
  dbm->DrawRoomBoard();
  // Copied before the second draw, which overwrites the list and has to be compared with this one.
  const std::vector<int32_t> first = dbm->indexsSoru;
  EXPECT_EQ(dbm->quizInfos, first);
  EXPECT_TRUE(PairwiseDifferent(first));
  EXPECT_EQ(std::count(first.begin(), first.end(), 0), 0);
  // Emptied to show that the next draw fills it anew and takes the previous board from indexsSoru,
  // not from here.
  dbm->quizInfos.clear();
  dbm->DrawRoomBoard();
  EXPECT_EQ(dbm->quizInfos, dbm->indexsSoru);
  for (int i = 0; i < 10; ++i)
    for (int j = i; j < 10; ++j) EXPECT_NE(dbm->indexsSoru[i], first[j]);
}

}  // namespace
}  // namespace hf
