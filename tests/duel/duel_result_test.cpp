// The duel's result: totals and their texts, the verdict's statistics
// booked once per duel, and the duel feed.
#include <gtest/gtest.h>

#include "../support/game_fixture.hpp"
#include "duel/duel_result_rules.hpp"

namespace hf {
namespace {

// The flag picks the unit, "Points" when true and "Puan" when false, and a zero bonus still gets
// its plus sign.
TEST(DuelTotal, PointLinesAndTotal) {
  EXPECT_EQ(duel::Total(150, 12, 15), 177);
  EXPECT_EQ(duel::PlusLine(150, true), "+150 Points");
  EXPECT_EQ(duel::PlusLine(12, true), "+12 Points");
  EXPECT_EQ(duel::PlusLine(15, true), "+15 Points");
  EXPECT_EQ(duel::PlusLine(0, false), "+0 Puan");
  struct Case {
    int32_t p;
    bool en;
    const char* own;
    const char* op;
  };
  // The two texts part only below zero: -5 shows as "-" on the own side but as "-5 Puan" on the
  // opponent's. Zero is "-" on both.
  const Case cases[] = {
      {0, true, "-", "-"}, {-5, false, "-", "-5 Puan"}, {20, true, "20 Points", "20 Points"}, {75, false, "75 Puan", "75 Puan"}};
  for (const auto& c : cases) {
    EXPECT_EQ(duel::OwnQuestionText(c.p, c.en), c.own) << c.p;
    EXPECT_EQ(duel::OpQuestionText(c.p, c.en), c.op) << c.p;
  }
}

// A lead of one point is enough to win, and only equal totals draw.
TEST(DuelVerdict, DecidesByTotals) {
  EXPECT_EQ(duel::Decide(100, 99), duel::Verdict::Win);
  EXPECT_EQ(duel::Decide(100, 100), duel::Verdict::Draw);
  EXPECT_EQ(duel::Decide(99, 100), duel::Verdict::Loss);
  EXPECT_EQ(duel::Decide(10, 0), duel::Verdict::Win);  // the 100-second limit
}

// Both lines put the winner first, but their spacing differs: "177-120" sits tight between single
// spaces, while the bot line has spaced digits between double spaces. The match is exact, so the
// spaces count.
TEST(DuelFeedLines, WinnerAndBotLines) {
  EXPECT_EQ(duel::WinLine("Ali", 177, 120, "Veli"), "<color=lime>Ali</color> 177-120 <color=red>Veli</color>");
  EXPECT_EQ(duel::BotWinLine("CanKoc", 160, 90, "Ali"), "<color=lime>CanKoc</color>  160 - 90  <color=red>Ali</color>");
}

class DuelBooking : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    StartDatabase();
    SignIn("u1");
  }
  // What the duel start books: a loss (one point taken, the streak saved and
  // zeroed, the count raised).
  void StartDuel() {
    // Only the user's fields change here, nothing on dbm. The streak must be saved before it is
    // zeroed, or a win would have nothing to restore.
    user->duelPoints -= 1;
    user->yedekDuelSeri = user->duelSeri;
    user->duelSeri = 0;
    user->duelSayisi += 1;
  }
  db::Value Record() { return Read("Main/Scores/u1"); }
};

// BookDuel has to undo the entry as well as add the outcome. From 20 points the entry leaves 19: a
// win adds 2 for 21, a draw gives back 1 for 20, a loss stays at 19. Only a win brings the saved
// streak back, 3 + 1 = 4.
TEST_F(DuelBooking, NetEffectPerOutcome) {
  struct Case {
    const char* name;
    duel::Verdict v;
    int32_t points, seri;
  };
  // Before each duel: 20 points and a streak of 3.
  const Case cases[] = {
      {"win", duel::Verdict::Win, 21, 4},
      {"draw", duel::Verdict::Draw, 20, 0},
      {"loss", duel::Verdict::Loss, 19, 0},
  };
  // Carried through the cases without a reset, so it runs 8, 9, 10: the entry alone raises it, and
  // BookDuel must not count the duel again.
  int32_t count = 7;
  user->duelSayisi = count;
  for (const auto& c : cases) {
    user->duelPoints = 20;
    user->duelSeri = 3;
    StartDuel();
    ++count;
    EXPECT_TRUE(dbm->BookDuel(c.v)) << c.name;
    EXPECT_EQ(user->duelPoints, c.points) << c.name;
    EXPECT_EQ(user->duelSeri, c.seri) << c.name;
    EXPECT_EQ(user->duelSayisi, count) << c.name;
    const db::Value rec = Record();
    EXPECT_EQ(rec["DuelPuan"], c.points) << c.name;
    EXPECT_EQ(rec["DuelSeri"], c.seri) << c.name;
    EXPECT_EQ(rec["DuelSayısı"], count) << c.name;
  }
}

TEST_F(DuelBooking, OncePerDuelWhateverComesAfter) {
  user->duelPoints = 10;
  user->duelSeri = 1;
  // The entry takes 10 to 9 and the win makes it 11; the saved streak of 1 becomes 2. The three
  // refused calls must leave both as they are.
  StartDuel();
  // A win by default, then repeated reports and the screen's own verdict.
  EXPECT_TRUE(dbm->BookDuel(duel::Verdict::Win));
  EXPECT_FALSE(dbm->BookDuel(duel::Verdict::Win));
  EXPECT_FALSE(dbm->BookDuel(duel::Verdict::Loss));
  EXPECT_FALSE(dbm->BookDuel(duel::Verdict::Draw));
  EXPECT_EQ(user->duelPoints, 11);
  EXPECT_EQ(user->duelSeri, 2);
  EXPECT_TRUE(dbm->DuelBooked());
  // The next duel books again.
  StartDuel();
  // No call on dbm came between, so the new duel has to be recognised from the user's fields that
  // StartDuel changed.
  EXPECT_FALSE(dbm->DuelBooked());
  EXPECT_TRUE(dbm->BookDuel(duel::Verdict::Draw));
  EXPECT_EQ(user->duelPoints, 11);
  EXPECT_EQ(user->duelSeri, 0);
}

TEST_F(DuelBooking, LeavingKeepsTheLossBookedAtTheStart) {
  user->duelPoints = 10;
  user->duelSeri = 5;
  StartDuel();
  // Closing uses up the duel's one booking without touching the statistics, so the win after it is
  // refused and 10 - 1 = 9 stands.
  dbm->CloseDuelBooking();
  EXPECT_FALSE(dbm->BookDuel(duel::Verdict::Win));
  EXPECT_EQ(user->duelPoints, 9);
  EXPECT_EQ(user->duelSeri, 0);
}

TEST_F(DuelBooking, FeedShiftsAndKeepsFive) {
  // Slot 0 is the newest. Each entry moves up one and "a" in slot 4 drops out; the device's own
  // list must end the same.
  Write("Main/Events/Duels", db::Value{{"0", "e"}, {"1", "d"}, {"2", "c"}, {"3", "b"}, {"4", "a"}});
  dbm->SendDuel("new");
  Frames(3);
  EXPECT_EQ(Read("Main/Events/Duels"), (db::Value{{"0", "new"}, {"1", "e"}, {"2", "d"}, {"3", "c"}, {"4", "b"}}));
  EXPECT_EQ(dbm->duels, (std::vector<std::string>{"new", "e", "d", "c", "b"}));
}

TEST_F(DuelBooking, FeedWithGapsAndDamagedSlots) {
  // Slots 1 and 4 are missing and slot 2 is no text. After the shift old slots 1 and 2 are empty
  // strings in 2 and 3, while the number 42 is kept as text in 4.
  Write("Main/Events/Duels", db::Value{{"0", "x"}, {"2", db::Value{{"bad", 1}}}, {"3", 42}});
  dbm->SendDuel("y");
  Frames(3);
  EXPECT_EQ(Read("Main/Events/Duels"), (db::Value{{"0", "y"}, {"1", "x"}, {"2", ""}, {"3", ""}, {"4", "42"}}));
}

TEST_F(DuelBooking, FeedReadFailureShiftsTheDevicesCopy) {
  dbm->duels = {"p", "q", "r", "s", "t"};
  // Nothing was written to the feed in this test, so "p" to "s" can only come from dbm->duels.
  database->FailNext("Main/Events/Duels", db::Operation::Read);
  dbm->SendDuel("z");
  Frames(3);
  EXPECT_EQ(Read("Main/Events/Duels"), (db::Value{{"0", "z"}, {"1", "p"}, {"2", "q"}, {"3", "r"}, {"4", "s"}}));
}

}  // namespace
}  // namespace hf
