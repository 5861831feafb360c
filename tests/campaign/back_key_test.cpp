// The back key (Escape in a window, `back` in a script): it closes the panel
// on top, leaves a level only after a confirmation, and asks before quitting.
#include "campaign_fixture.hpp"
#include "core/screen.hpp"

namespace hf {
namespace {

class BackKeyTest : public testing::CampaignFixture {
 protected:
  // True when the object and all its parents are active, so a panel under a closed screen counts
  // as hidden. A path that finds nothing counts as hidden too.
  bool Shown(const std::string& path) {
    engine::GameObject* g = engine->FindIncludingInactive(path);
    return g && g->activeInHierarchy();
  }
};

TEST_F(BackKeyTest, OnTheMainMenuItAsksBeforeQuitting) {
  // The fixture leaves the puzzle panel up; it is closed so that the back key meets the menu and
  // not a level.
  ws->quizPanel->SetActive(false);
  Run("call MenuController.BackToMenu\nback\n");
  EXPECT_FALSE(engine->QuitRequested()) << "not at once";
  EXPECT_TRUE(Shown("QuitConfirm"));
  Run("back\n");
  EXPECT_FALSE(Shown("QuitConfirm")) << "the back key closes the question";
  EXPECT_FALSE(engine->QuitRequested());
  Run("back\nclick QuitConfirmNo\n");
  EXPECT_FALSE(Shown("QuitConfirm"));
  EXPECT_FALSE(engine->QuitRequested());
  Run("back\nclick QuitConfirmYes\n");
  EXPECT_TRUE(engine->QuitRequested());
}

TEST_F(BackKeyTest, ItClosesThePanelOnTopFirst) {
  ws->quizPanel->SetActive(false);
  // Opened in this order: the map, the level panel over it, the hearts panel over that. The back
  // key then undoes them in reverse.
  Run("call MenuController.OpenLevels\ncall MenuController.OpenLevelPanel\ncall MenuController.OpenHearts\n");
  ASSERT_TRUE(Shown("LevelPanel"));
  ASSERT_TRUE(Shown("HakPanel"));
  EXPECT_FALSE(Shown("LevelMap/baslaButon")) << "the map's start button does not show below the panel";
  Run("back\n");
  EXPECT_FALSE(Shown("HakPanel")) << "the panel opened last goes first";
  EXPECT_TRUE(Shown("LevelPanel"));
  Run("back\n");
  EXPECT_FALSE(Shown("LevelPanel"));
  EXPECT_TRUE(Shown("LevelMap"));
  EXPECT_TRUE(Shown("LevelMap/baslaButon")) << "and is back with the panel gone";
  Run("back\n");
  EXPECT_TRUE(Shown("MainMenu")) << "from the map to the main menu";
  // Leaving the map asks nothing; the question belongs to the main menu.
  EXPECT_FALSE(Shown("QuitConfirm"));
  EXPECT_FALSE(engine->QuitRequested());
}

TEST_F(BackKeyTest, ALevelIsLeftOnlyAfterTheConfirmation) {
  SignIn("Geri");
  user->hak = 3;
  Run("call MenuController.PlayLevel\n");
  engine->Advance(1.0);
  // The start takes one heart, 3 - 1 = 2, and leaving must not give it back.
  ASSERT_EQ(user->hak, 2);
  Run("back\n");
  EXPECT_TRUE(Shown("LeaveConfirm"));
  EXPECT_NE(GetText(ObjRef(engine->FindIncludingInactive("LeaveConfirm/Card/Text"))).find("kaybedilir"),
            std::string::npos);
  EXPECT_TRUE(IsActive(ws->quizPanel)) << "still in the level";
  Run("click LeaveConfirmNo\n");
  EXPECT_FALSE(Shown("LeaveConfirm"));
  EXPECT_TRUE(IsActive(ws->quizPanel));
  // The question must not leave the puzzle blocked once it is answered with no.
  EXPECT_TRUE(ws->AcceptsTaps()) << "play goes on";

  Run("back\nclick LeaveConfirmYes\n");
  EXPECT_FALSE(IsActive(ws->quizPanel));
  EXPECT_TRUE(Shown("LevelMap"));
  // An unfinished first level has failed by 62 s, so 70 s would bring up the failure panel if the
  // level's clock were still running.
  engine->Advance(70);
  EXPECT_FALSE(IsActive(ws->failedPanel)) << "the level is gone, no result comes later";
  EXPECT_EQ(user->hak, 2) << "its heart stays spent";
  EXPECT_EQ(user->level, 0);
  EXPECT_FALSE(engine->QuitRequested());
}

TEST_F(BackKeyTest, TheSuccessPanelGoesBackToTheMap) {
  user->hak = 5;
  ws->StartLevel();
  engine->Advance(1.0);
  // SolveLevel waits 1.3 s after the last solve, time enough for the completing step to open the
  // success panel.
  SolveLevel();
  ASSERT_TRUE(IsActive(ws->başarıPanel));
  Run("back\n");
  EXPECT_FALSE(IsActive(ws->başarıPanel));
  // One press closes both the result and the puzzle beneath it, without a confirmation, since the
  // level is already won.
  EXPECT_FALSE(IsActive(ws->quizPanel));
  EXPECT_TRUE(Shown("LevelMap"));
}

}  // namespace
}  // namespace hf
