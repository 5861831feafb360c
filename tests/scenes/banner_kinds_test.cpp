// Banners that only play raises: words solved in a row, levels completed in
// a row, a record of the game just taken, a duel won; each shows once the
// result is left, and the news panel keeps this run's announcements.
#include "../support/main_scene_fixture.hpp"
#include "core/rank.hpp"
#include "puzzle/word_scramble.hpp"
#include "social/news.hpp"

namespace hf::testing {
namespace {

class BannerKindsTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    Start();
    ws = WordScramble::main.get();
    ASSERT_NE(ws, nullptr);
    watcher = engine->FindObjectOfType<RecordWatcher>(true);
    ASSERT_NE(watcher, nullptr);
    user->level = 12;  // levels 13 to 15 bring no new title
    user->CheckSeviye(true);
    user->hak = 8;
    Advance(0.1);
  }
  // The next level played to its end, from the map (`fromMap`) or from the
  // success panel's next-level control.
  void PlayLevel(bool fromMap) {
    Run(fromMap ? "click LevelsButton\nwait 0.6\nclick baslaButon\nclick PlayButton\nwait 1\n"
                : "click NextLevelButton\nwait 1.5\n");
    const int count = ws->soruSayisi;
    for (int q = 0; q < count; ++q) Run(q + 1 < count ? "solve\nwait 2.5\n" : "solve\nwait 1.5\n");
    ASSERT_TRUE(IsActive(ws->başarıPanel));
  }
  // A duel against one of the quiet lobby's bots, won, and the result left
  // for the main menu.
  void WinABotDuel() {
    user->level = 20;
    user->duelRecord = 100000;  // no new best score to tell instead
    Advance(0.1);
    Run("click DuelButton\nwait 1\nclick CreateRoomButton\nwait 2\nclick duelb1\nwait 3\n");
    ASSERT_TRUE(Shown("RoomRow[0]")) << "the quiet lobby's bots";
    Run("click RoomRow[0]\nwait 6\nwait 6\n");
    ASSERT_TRUE(Shown("QuizPanel"));
    Run("solve\nwait 2.5\nsolve\nwait 2.5\nsolve\nwait 2.5\nsolve\nwait 2.5\nsolve\nwait 2.5\n");
    for (int i = 0; i < 120 && !Shown("backButons"); ++i) Run("wait 1\n");
    ASSERT_TRUE(Shown("backButons"));
    ASSERT_EQ(TextAt("oyunSonuDuel/noticeText"), "Düelloyu Kazandın!!");
    EXPECT_FALSE(Shown("üstBilgiGO")) << "not over the result";
    Run("click AnaMenu\nwait 0.2\n");
  }
  WordScramble* ws = nullptr;
  RecordWatcher* watcher = nullptr;
};

TEST_F(BannerKindsTest, TenWordsInARowAndThreeLevelsInARowAreAnnounced) {
  PlayLevel(true);
  PlayLevel(false);  // the tenth word solved in a row
  Run("click WinMapButton\nwait 0.2\n");
  ASSERT_TRUE(Shown("üstBilgiGO"));
  EXPECT_EQ(TextAt("üstBilgiGO/üstBilgi2"), "Doğru Cevap Serisi:");
  EXPECT_EQ(TextAt("üstBilgiGO/üstBilgi3"), "Tebrikler " + user->username + " (10)");
  Run("wait 5.5\n");
  EXPECT_FALSE(Shown("üstBilgiGO"));
  Run("back\nwait 0.2\n");
  PlayLevel(true);  // the third level completed in a row
  Run("click WinMapButton\nwait 0.2\n");
  ASSERT_TRUE(Shown("üstBilgiGO"));
  EXPECT_EQ(TextAt("üstBilgiGO/üstBilgi2"), "Level Tamamlama Serisi:");
  EXPECT_EQ(TextAt("üstBilgiGO/üstBilgi3"), "Tebrikler " + user->username + " (3)");
}

TEST_F(BannerKindsTest, ALevelsTimeUpEndsBothStreaks) {
  PlayLevel(true);
  EXPECT_EQ(watcher->answerStreak, 5);
  EXPECT_EQ(watcher->levelStreak, 1);
  // The next level left to run out of time.
  Run("click NextLevelButton\nwait 1.5\nsolve\nwait 70\n");
  ASSERT_TRUE(IsActive(ws->failedPanel));
  EXPECT_EQ(watcher->answerStreak, 0);
  EXPECT_EQ(watcher->levelStreak, 0);
  Run("click RetryButton\nwait 1\n");
  const int count = ws->soruSayisi;
  for (int q = 0; q < count; ++q) Run(q + 1 < count ? "solve\nwait 2.5\n" : "solve\nwait 1.5\n");
  ASSERT_TRUE(IsActive(ws->başarıPanel));
  EXPECT_EQ(watcher->answerStreak, count) << "counted again from the time-up";
  EXPECT_EQ(watcher->levelStreak, 1);
  Run("click WinMapButton\nwait 0.2\n");
  EXPECT_FALSE(Shown("üstBilgiGO")) << "no streak reached a step";
}

TEST_F(BannerKindsTest, ThePlayerWhoJustBecameTheHighestLevelIsAnnounced) {
  struct Case {
    int32_t rival;  // the level of the best other record
    bool announced;
  };
  for (const Case c : {Case{13, true}, Case{20, false}, Case{10, false}}) {
    SCOPED_TRACE(c.rival);
    Write("Main/Scores/rival", db::Value{{"Name", "Zeki"}, {"Level", c.rival}, {"DuelPuan", 0}});
    user->level = 13;
    user->CheckSeviye(true);
    Advance(0.1);
    PlayLevel(true);
    Run("click WinMapButton\nwait 0.2\n");
    // (Other banners may come: these levels are played in a row.)
    const bool shown = Shown("üstBilgiGO") && TextAt("üstBilgiGO/üstBilgi2") == "En Yüksek Seviyeli Oyuncu:";
    EXPECT_EQ(shown, c.announced);
    if (c.announced) {
      EXPECT_EQ(TextAt("üstBilgiGO/üstBilgi3"), "Tebrikler " + user->username + " (14)");
    }
    Run("wait 6\nback\nwait 0.2\n");
  }
}

TEST_F(BannerKindsTest, ADuelWonIsAnnouncedWithItsLine) {
  WinABotDuel();
  ASSERT_TRUE(Shown("üstBilgiGO"));
  EXPECT_EQ(TextAt("üstBilgiGO/üstBilgi1"), "Yeni\nDüello");
  const std::string line = TextAt("üstBilgiGO/üstBilgi2");
  EXPECT_NE(line.find(user->username), std::string::npos) << line;
  EXPECT_EQ(line, dbm->duels[0]) << "the line the feed got";
  EXPECT_EQ(TextAt("üstBilgiGO/üstBilgi3"), "Tebrikler " + user->username);
}

TEST_F(BannerKindsTest, ADuelWonThatTakesTheMostDuelPointsIsAnnounced) {
  // The best other record holds as many points as this player before the duel.
  Write("Main/Scores/rival", db::Value{{"Name", "Zeki"}, {"Level", 30}, {"DuelPuan", 0}});
  WinABotDuel();
  ASSERT_TRUE(Shown("üstBilgiGO"));
  EXPECT_EQ(TextAt("üstBilgiGO/üstBilgi2"), "En Yüksek Düello Puanı:");
  EXPECT_EQ(TextAt("üstBilgiGO/üstBilgi3"), "Tebrikler " + user->username + " (1)");
}

TEST_F(BannerKindsTest, TheNewsPanelKeepsThisRunsAnnouncementsNewestFirst) {
  Run("click NewsButton\nwait 1.5\nclick noticesButton\nwait 0.2\n");
  ASSERT_TRUE(Shown("ustBilgiPanel"));
  EXPECT_FALSE(Shown("duelPanel"));
  EXPECT_EQ(TextAt("ustBilgiPanel/tson"), "Henüz duyuru yok.");
  Run("back\nwait 0.3\n");
  // Two levels: the tenth word in a row, then a new title at level 21.
  user->level = 19;
  Advance(0.1);
  PlayLevel(true);
  PlayLevel(false);
  Run("click WinMapButton\nwait 0.2\nback\nwait 0.3\nclick NewsButton\nwait 1.5\nclick noticesButton\nwait 0.2\n");
  ASSERT_TRUE(Shown("ustBilgiPanel"));
  EXPECT_EQ(TextAt("ustBilgiPanel/tson"), "");
  EXPECT_EQ(TextAt("ustBilgiPanel/ustBilgiRow[0]/t1"), "Yeni Seviye:  Elementary");
  EXPECT_EQ(TextAt("ustBilgiPanel/ustBilgiRow[1]/t2"),
            "<color=yellow>Doğru Cevap Serisi: </color>" + user->username + " (10)");
  EXPECT_EQ(TextAt("ustBilgiPanel/ustBilgiRow[2]/t3"), "") << "only what was announced";
  EXPECT_FALSE(engine->FindIncludingInactive("noticesButton")->GetComponent<engine::Button>()->interactable)
      << "its tab is the chosen one";
  // Another view's tab: that view, and this one goes.
  Run("click duelButton\nwait 1.2\n");
  EXPECT_TRUE(Shown("duelPanel"));
  EXPECT_FALSE(Shown("ustBilgiPanel"));
}

}  // namespace
}  // namespace hf::testing
