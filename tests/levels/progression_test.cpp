/*
 * Checks how a player's level becomes a title index and text, and how a promotion enters the
 * five-slot feed at Main/Events/Titles2. A test sets user->level and calls CheckSeviye; for the
 * announcing path it then advances the engine clock, because the writes are delayed, and reads the
 * database back. The title computed by one call is what the next call compares with, so the order
 * of calls matters.
 */
#include "../support/game_fixture.hpp"
#include "core/rank.hpp"

namespace hf {
namespace {

class ProgressionTest : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    StartDatabase();
    SignIn("u1", "Ali");
  }
  db::Value Titles() { return Read("Main/Events/Titles2"); }
};

// The expected indexes fit (level - 1) / 10 in integer division: 10 gives 0, 11 gives 1, 140 gives
// 13, and 141 and 150 both give 14.
TEST_F(ProgressionTest, RankByLevel) {
  struct Case {
    int L, index;
    const char* title;
  } cases[] = {{0, 0, "Novice"},     {10, 0, "Novice"},     {11, 1, "Beginner"},     {45, 4, "Advanced"},
               {140, 13, "Linguist"}, {141, 14, "Litterateur"}, {150, 14, "Litterateur"}};
  for (auto c : cases) {
    user->level = c.L;
    user->CheckSeviye(true);
    EXPECT_EQ(user->seviyeKat, c.index) << c.L;
    EXPECT_EQ(user->seviyeText, c.title) << c.L;
  }
  EXPECT_TRUE(Read("Main/Scores/u1").is_null()) << "the first computation writes nothing";
  EXPECT_TRUE(Titles().is_null());
}

TEST_F(ProgressionTest, PromotionIsAnnouncedInSlotZeroAndTheLevelWritten) {
  Write("Main/Events/Titles2", db::Value{{"s0", "<color=lime>Ece</color> ->"}, {"i0", 3},
                                         {"s4", "<color=lime>Old</color> ->"}, {"i4", 9}});
  user->level = 11;  // level 11 just completed, title still "Novice"
  user->CheckSeviye(false);
  engine->Advance(0.6);
  db::Value t = Titles();
  EXPECT_EQ(t["s0"], "<color=lime>Ali</color> ->");
  EXPECT_EQ(t["i0"], 1);
  EXPECT_EQ(t["s1"], "<color=lime>Ece</color> ->") << "old slot 0 moves down";
  EXPECT_EQ(t["i1"], 3);
  // The seed has no slot 1, so what moves down into slot 2 is an empty text and 0.
  EXPECT_EQ(t["s2"], "");
  EXPECT_EQ(t["i2"], 0);
  EXPECT_EQ(t["s4"], "") << "old slot 4 dropped out";
  EXPECT_EQ(Read("Main/Scores/u1/Level"), 11);

  // Level 12 after "Beginner": no new title, the level is written.
  user->level = 12;
  user->CheckSeviye(false);
  engine->Advance(0.6);
  EXPECT_EQ(Titles()["s1"], "<color=lime>Ece</color> ->") << "no second announcement";
  EXPECT_EQ(Read("Main/Scores/u1/Level"), 12);
}

// Slot numbers other players wrote that are no 32-bit integer are malformed
// and move down as 0.
TEST_F(ProgressionTest, FeedNumbersOutOfRangeReadAsZero) {
  // 1e30, -3e9 and 2^40 all lie outside -2147483648 to 2147483647; 7.0 is stored as a double but
  // is whole and in range.
  Write("Main/Events/Titles2", db::Value{{"s0", "a"}, {"i0", 1e30}, {"s1", "b"}, {"i1", -3e9},
                                         {"s2", "c"}, {"i2", int64_t{1} << 40}, {"s3", "d"}, {"i3", 7.0}});
  user->level = 11;
  user->CheckSeviye(false);
  engine->Advance(0.6);
  db::Value t = Titles();
  EXPECT_EQ(t["i1"], 0);
  EXPECT_EQ(t["i2"], 0);
  EXPECT_EQ(t["i3"], 0);
  EXPECT_EQ(t["i4"], 7) << "a whole number in range moves down as it is";
}

TEST_F(ProgressionTest, ALevelNeverComputedAnnouncesFromNovice) {
  user->level = 46;
  user->CheckSeviye(false);
  engine->Advance(0.6);
  EXPECT_EQ(Titles()["i0"], 4) << "Advanced, announced from the fresh Novice";

  Write("Main/Events/Titles2", nullptr);
  // Replaces the user object, so the second half starts with no computed title. The feed was
  // cleared first, so an entry found at the end could only come from this half.
  UserData::ResetForTests();
  engine->Destroy(user->gameObject());
  engine->Frame(0.016);
  UserData::ResetForTests();
  user = UserData::Instance();
  SignIn("u1", "Ali");
  user->level = 45;
  user->CheckSeviye(true);  // the profile screen computed it first
  user->level = 46;
  user->CheckSeviye(false);
  engine->Advance(0.6);
  EXPECT_TRUE(Titles().is_null());
  EXPECT_EQ(Read("Main/Scores/u1/Level"), 46);
}

TEST_F(ProgressionTest, TheShiftWaitsForASlowFeedRead) {
  Write("Main/Events/Titles2", db::Value{{"s0", "first"}, {"i0", 2}});
  // Holding completions leaves the feed read unanswered. Shifting without its result would lose
  // "first".
  database->HoldCompletions(true);
  user->level = 21;
  user->CheckSeviye(false);
  engine->Advance(1.0);
  EXPECT_TRUE(dbm->IsInvoking("SendTitle2")) << "the shift waits while the read is out";
  database->HoldCompletions(false);
  database->ReleaseHeld();
  engine->Advance(0.1);
  EXPECT_EQ(Titles()["s0"], "<color=lime>Ali</color> ->");
  EXPECT_EQ(Titles()["s1"], "first");
}

}  // namespace
}  // namespace hf
