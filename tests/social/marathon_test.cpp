#include "../support/game_fixture.hpp"
#include "social/marathon_panel.hpp"

namespace hf {
namespace {

class MarathonTablesTest : public testing::GameFixture {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    GameFixture::SetUp();
  }
  // The marathon panel with its start and end views and its three texts.
  MaratonHandler* MakePanel() {
    auto* panelObj = engine->CreateObject("marathonPanel");
    auto* panel = panelObj->AddComponent<MaratonHandler>();
    auto text = [&](const char* n) {
      auto* g = engine->CreateObject(n, panelObj);
      g->AddComponent<engine::Text>();
      return ObjRef(g);
    };
    panel->ilk = engine->CreateObject("ilk", panelObj);
    panel->son = engine->CreateObject("son", panelObj);
    panel->puant = text("puant");
    panel->sBest = text("sBest");
    panel->sDay = text("sDay");
    return panel;
  }
};

TEST_F(MarathonTablesTest, FirstStartOfTheDayCreatesTheEntry) {
  SignIn("u1", "Ali");
  user->profilePic = 7;
  StartDatabase();
  EXPECT_EQ(Read("Main/Dailies/01-03-2024/u1"), (db::Value{{"Name", "Ali"}, {"Profile", 7}, {"Today", 0}}));
  EXPECT_EQ(user->todayR, 0);
}

TEST_F(MarathonTablesTest, AnExistingEntryRestoresTodaysBest) {
  Write("Main/Dailies/01-03-2024/u1", db::Value{{"Name", "Ali"}, {"Profile", 7}, {"Today", 12}});
  SignIn("u1", "Ali");
  StartDatabase();
  EXPECT_EQ(user->todayR, 12);
  EXPECT_EQ(Read("Main/Dailies/01-03-2024/u1/Today"), 12);
}

// Values other players may have written: what is no 32-bit integer is
// malformed and leaves today's best as it was.
TEST_F(MarathonTablesTest, ATodayThatIsNoIntegerIsMalformed) {
  SignIn("u1", "Ali");
  StartDatabase();
  // Isolates one read: 4 is a best that no bad value converts to, and the emptied log ties the
  // warning to this value. Read settles the database, then the frames let queued work run.
  auto readToday = [&](const db::Value& today) {
    Write("Main/Dailies/01-03-2024/u1", db::Value{{"Name", "Ali"}, {"Profile", 7}, {"Today", today}});
    user->todayR = 4;
    log::Clear();
    dbm->GetDailyUserRecord();
    Read("Main/Dailies");
    Frames(3);
  };
  // 2147483648.0 is one above the 32-bit maximum, and 1 shifted by 40 has only zeros in its low 32
  // bits, so plain narrowing would give 0 instead of leaving 4.
  const db::Value bad[] = {1e30, -1e30, 2147483648.0, int64_t{1} << 40, 2.5, "12"};
  for (const db::Value& today : bad) {
    SCOPED_TRACE(today.dump());
    readToday(today);
    EXPECT_EQ(user->todayR, 4);
    EXPECT_TRUE(log::Contains(log::Level::Warning, "'Today' is not a 32-bit integer"));
  }
  readToday(2147483647.0);
  EXPECT_EQ(user->todayR, 2147483647) << "a whole float in range is the number";
  readToday(-2147483648);
  EXPECT_EQ(user->todayR, -2147483648);
}

TEST_F(MarathonTablesTest, AFaultedTableReadCreatesNothing) {
  // Armed before StartDatabase, which triggers the read. A failed read must not pass for a missing
  // entry, or a new one with Today 0 could replace a stored best.
  database->FailNext("Main/Dailies/01-03-2024", db::Operation::Read);
  SignIn("u1", "Ali");
  StartDatabase();
  EXPECT_TRUE(Read("Main/Dailies").is_null());
  EXPECT_TRUE(log::Contains(log::Level::Info, "faulted"));
}

TEST_F(MarathonTablesTest, InfoLinesShowTheBestEverAndTheBestOfToday) {
  StartDatabase();
  Write("Main/Scores/a", db::Value{{"Name", "Ece"}, {"Maraton", 31}});
  Write("Main/Scores/b", db::Value{{"Name", "Can"}, {"Maraton", 44}});
  Write("Main/Scores/c", db::Value{{"Name", "Nur"}});
  Write("Main/Dailies/01-03-2024/a", db::Value{{"Name", "Ece"}, {"Today", 9}});
  Write("Main/Dailies/01-03-2024/b", db::Value{{"Name", "Can"}, {"Today", 3}});
  auto* panel = MakePanel();
  lm->languageIndex = 0;
  panel->MaratonSon(12);
  engine->Advance(0.3);
  EXPECT_EQ(GetText(panel->sBest), "<color=lime>Can</color> (44 Words)");
  EXPECT_EQ(GetText(panel->sDay), "<color=lime>Ece</color> (9 Words)");
  EXPECT_EQ(GetText(panel->puant), "12 Words");
  EXPECT_TRUE(IsActive(panel->son));
  EXPECT_FALSE(IsActive(panel->ilk));
  lm->languageIndex = 1;
  panel->GirisInfo(5);
  engine->Advance(0.3);
  EXPECT_EQ(GetText(panel->sBest), "<color=lime>Can</color> (44 Kelime)");
  EXPECT_EQ(GetText(panel->puant), "5 Kelime");
  EXPECT_TRUE(IsActive(panel->ilk));
}

// A count of one is "1 Word", in the player's line and in the leaders' lines alike.
TEST_F(MarathonTablesTest, OneWordIsNotWords) {
  StartDatabase();
  Write("Main/Scores/a", db::Value{{"Name", "Ece"}, {"Maraton", 1}});
  Write("Main/Dailies/01-03-2024/a", db::Value{{"Name", "Ece"}, {"Today", 1}});
  auto* panel = MakePanel();
  lm->languageIndex = 0;
  panel->MaratonSon(1);
  engine->Advance(0.3);
  EXPECT_EQ(GetText(panel->puant), "1 Word");
  EXPECT_EQ(GetText(panel->sBest), "<color=lime>Ece</color> (1 Word)");
  EXPECT_EQ(GetText(panel->sDay), "<color=lime>Ece</color> (1 Word)");
  lm->languageIndex = 1;
  panel->MaratonSon(1);
  engine->Advance(0.3);
  EXPECT_EQ(GetText(panel->puant), "1 Kelime");
  EXPECT_EQ(GetText(panel->sBest), "<color=lime>Ece</color> (1 Kelime)");
}

TEST_F(MarathonTablesTest, EmptyTodayTableKeepsThePreviousLine) {
  StartDatabase();
  dbm->MInfo2();
  engine->Advance(0.2);
  std::lock_guard lock(dbm->listsLock);
  EXPECT_EQ(dbm->marToday, "");
}

}  // namespace
}  // namespace hf
