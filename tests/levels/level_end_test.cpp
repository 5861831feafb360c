// The ends of a level as the screens drive them: the last level of the
// campaign, leaving just after the last solve, and the failure panel's texts
// across a first and a second failure.
#include "../support/campaign_fixture.hpp"
#include "core/screen.hpp"
#include "platform/engine/ui.hpp"

namespace hf {
namespace {

class LevelEndTest : public testing::CampaignFixture {
 protected:
  engine::GameObject* Obj(const std::string& path) { return engine->FindIncludingInactive(path); }
  bool Shown(const std::string& path) {
    engine::GameObject* g = Obj(path);
    return g && g->activeInHierarchy();
  }
  std::string TextAt(const std::string& path) { return GetText(ObjRef(Obj(path))); }

  // Plays all but the last question, then solves the last one; the step that
  // completes the level is still waiting when this returns.
  void SolveAllButTheLastStep() {
    const int count = ws->soruSayisi;
    for (int q = 0; q + 1 < count; ++q) {
      Run("solve\n");
      engine->Advance(2.3);
    }
    Run("solve\n");
    engine->Advance(0.5);  // the check has run, the step after it waits
  }
};

TEST_F(LevelEndTest, AfterTheLastLevelNoStartTakesAHeart) {
  SignIn("Son");
  user->hak = 5;
  user->level = 149;
  Run("call MenuController.PlayLevel\n");
  engine->Advance(1.0);
  ASSERT_EQ(user->hak, 4);
  SolveLevel();
  ASSERT_EQ(user->level, 150);
  ASSERT_EQ(user->hak, 5);
  EXPECT_TRUE(IsActive(ws->başarıPanel));
  engine->Advance(0.1);
  EXPECT_FALSE(Shown("başarıPanel/Card/basariDevam/NextLevelButton")) << "there is no level 151";
  EXPECT_TRUE(Shown("başarıPanel/Card/basariDevam/WinMapButton"));

  // The control behind the hidden button, and the start itself, take nothing.
  Run("call MenuController.PlayLevel\n");
  engine->Advance(2.0);
  EXPECT_EQ(user->hak, 5);
  EXPECT_FALSE(IsActive(ws->quizPanel));
  EXPECT_TRUE(Shown("LevelMap"));
  EXPECT_TRUE(Shown("LevelMap/sonLevel")) << "the map shows the final view";
  EXPECT_FALSE(Shown("LevelMap/baslaButon"));
  ws->StartLevel();
  EXPECT_FALSE(ws->IsInvoking("startGame")) << "nothing to play is put on the puzzle screen";
  engine->Advance(2.0);
  EXPECT_EQ(user->hak, 5);
  EXPECT_EQ(user->level, 150);
  EXPECT_EQ(Read("Main/Scores/" + user->userId + "/Hak"), 5);
}

TEST_F(LevelEndTest, LevelsBeforeTheLastKeepTheirNextLevelControl) {
  user->hak = 5;
  for (int level : {0, 148}) {
    user->level = level;
    ws->StartLevel();
    engine->Advance(1.0);
    SolveLevel();
    engine->Advance(0.1);
    EXPECT_EQ(user->level, level + 1);
    EXPECT_TRUE(Shown("başarıPanel/Card/basariDevam/NextLevelButton")) << level;
    SetActive(ws->başarıPanel, false);
  }
}

// Whatever the player taps in the second after the last solve, the level is
// completed and its heart comes back.
TEST_F(LevelEndTest, LeavingJustAfterTheLastSolveCompletesTheLevel) {
  SignIn("Hız");
  user->hak = 3;
  Run("call MenuController.PlayLevel\n");
  engine->Advance(1.0);
  ASSERT_EQ(user->hak, 2);
  SolveAllButTheLastStep();
  ASSERT_EQ(user->level, 0) << "the completing step has not run yet";
  Run("click QuizLeave\nclick LeaveConfirmYes\n");
  EXPECT_EQ(user->level, 1);
  EXPECT_EQ(user->hak, 3);
  EXPECT_TRUE(Shown("LevelMap"));
  engine->Advance(70);
  EXPECT_FALSE(IsActive(ws->failedPanel));
  EXPECT_EQ(user->level, 1);
  EXPECT_EQ(Read("Main/Scores/" + user->userId + "/Level"), 1);
  EXPECT_EQ(Read("Main/Scores/" + user->userId + "/Hak"), 3);
}

TEST_F(LevelEndTest, LeavingAfterAnEarlierSolveStillLosesTheLevel) {
  user->hak = 3;
  Run("call MenuController.PlayLevel\n");
  engine->Advance(1.0);
  Run("solve\n");
  engine->Advance(0.5);
  Run("click QuizLeave\nclick LeaveConfirmYes\n");
  engine->Advance(70);
  EXPECT_EQ(user->level, 0);
  EXPECT_EQ(user->hak, 2);
  EXPECT_FALSE(IsActive(ws->quizPanel));
  EXPECT_FALSE(IsActive(ws->failedPanel));
}

TEST_F(LevelEndTest, TheFailurePanelSaysWhatTheRetryPlays) {
  const std::string other = "Aynı seviyeyi diğer kelimelerle dene.";
  const std::string fresh = "Seviyeyi yeni kelimelerle tekrar dene.";
  user->hak = 6;
  user->level = 2;  // level 3: 60 seconds, "Hayvanlar"
  Run("call MenuController.PlayLevel\n");
  engine->Advance(62);
  ASSERT_TRUE(IsActive(ws->failedPanel));
  EXPECT_EQ(TextAt("failedPanel/Card/Text"), other);
  EXPECT_EQ(TextAt("failedPanel/Card/info1"), "Level 3: <color=lime>Hayvanlar</color>") << "filled on the first failure";
  EXPECT_EQ(TextAt("failedPanel/Card/info2"), "Süre: <color=orange>60 saniye</color>");
  const std::vector<int32_t> second = ws->list2;

  Run("click RetryButton\n");
  engine->Advance(1.0);
  EXPECT_EQ(ws->currentWord, second[0]) << "the retry plays the other five";
  engine->Advance(61);
  ASSERT_TRUE(IsActive(ws->failedPanel));
  EXPECT_EQ(TextAt("failedPanel/Card/Text"), fresh) << "after a second failure the next attempt draws anew";

  Run("click RetryButton\n");
  engine->Advance(1.0);
  EXPECT_FALSE(ws->secondList) << "a fresh first attempt";
  ASSERT_EQ(ws->list1.size(), 5u);
  engine->Advance(61);
  EXPECT_EQ(TextAt("failedPanel/Card/Text"), other) << "its failure offers the other five again";
  EXPECT_EQ(user->hak, 3);
}

TEST_F(LevelEndTest, TheFailureTextsNameTheLevelJustFailed) {
  user->hak = 6;
  Run("call MenuController.PlayLevel\n");
  engine->Advance(62);
  Run("click RetryButton\n");
  engine->Advance(1.0);
  SolveLevel();
  ASSERT_EQ(user->level, 1);
  Run("call MenuController.PlayLevel\n");
  engine->Advance(62);
  ASSERT_TRUE(IsActive(ws->failedPanel));
  EXPECT_EQ(TextAt("failedPanel/Card/info1"), "Level 2: <color=lime>Renkler</color>");
}

}  // namespace
}  // namespace hf
