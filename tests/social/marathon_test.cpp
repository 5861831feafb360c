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

TEST_F(MarathonTablesTest, AFaultedTableReadCreatesNothing) {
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

TEST_F(MarathonTablesTest, EmptyTodayTableKeepsThePreviousLine) {
  StartDatabase();
  dbm->MInfo2();
  engine->Advance(0.2);
  std::lock_guard lock(dbm->listsLock);
  EXPECT_EQ(dbm->marToday, "");
}

}  // namespace
}  // namespace hf
