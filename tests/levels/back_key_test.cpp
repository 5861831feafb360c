// The back key (Escape in a window, `back` in a script): it closes the panel
// on top, leaves a level only after a confirmation, and asks before quitting.
#include "../support/campaign_fixture.hpp"
#include "core/screen.hpp"

namespace hf {
namespace {

class BackKeyTest : public testing::CampaignFixture {
 protected:
  bool Shown(const std::string& path) {
    engine::GameObject* g = engine->FindIncludingInactive(path);
    return g && g->activeInHierarchy();
  }
};

TEST_F(BackKeyTest, OnTheMainMenuItAsksBeforeQuitting) {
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
  EXPECT_FALSE(Shown("QuitConfirm"));
  EXPECT_FALSE(engine->QuitRequested());
}

TEST_F(BackKeyTest, ALevelIsLeftOnlyAfterTheConfirmation) {
  SignIn("Geri");
  user->hak = 3;
  Run("call MenuController.PlayLevel\n");
  engine->Advance(1.0);
  ASSERT_EQ(user->hak, 2);
  Run("back\n");
  EXPECT_TRUE(Shown("LeaveConfirm"));
  EXPECT_NE(GetText(ObjRef(engine->FindIncludingInactive("LeaveConfirm/Card/Text"))).find("kaybedilir"),
            std::string::npos);
  EXPECT_TRUE(IsActive(ws->quizPanel)) << "still in the level";
  Run("click LeaveConfirmNo\n");
  EXPECT_FALSE(Shown("LeaveConfirm"));
  EXPECT_TRUE(IsActive(ws->quizPanel));
  EXPECT_TRUE(ws->AcceptsTaps()) << "play goes on";

  Run("back\nclick LeaveConfirmYes\n");
  EXPECT_FALSE(IsActive(ws->quizPanel));
  EXPECT_TRUE(Shown("LevelMap"));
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
  SolveLevel();
  ASSERT_TRUE(IsActive(ws->başarıPanel));
  Run("back\n");
  EXPECT_FALSE(IsActive(ws->başarıPanel));
  EXPECT_FALSE(IsActive(ws->quizPanel));
  EXPECT_TRUE(Shown("LevelMap"));
}

// The leave control on the puzzle screen and the back key ask the same
// question, in the words of the mode that runs.
struct LeaveCase {
  const char* start;  // script lines
  const char* words;
};

TEST_F(BackKeyTest, TheLeaveControlAndTheBackKeyAskInTheModesOwnWords) {
  const LeaveCase cases[] = {
      {"call MenuController.PlayLevel\n", "Seviyeden çıkılsın mı? Bu seviye kaybedilir."},
      {"call MenuController.PlayMarathon\n", "Maratondan çıkılsın mı? Bu maraton kaybedilir."},
  };
  for (const LeaveCase& c : cases) {
    for (const char* ask : {"back\n", "click QuizLeave\n"}) {
      user->hak = 5;
      user->level = 5;
      Run(c.start);
      engine->Advance(2.0);
      Run(ask);
      EXPECT_TRUE(Shown("LeaveConfirm")) << c.start << ask;
      EXPECT_EQ(GetText(ObjRef(engine->FindIncludingInactive("LeaveConfirm/Card/Text"))), c.words) << ask;
      EXPECT_TRUE(IsActive(ws->quizPanel)) << "nothing is left before the answer";
      Run("click LeaveConfirmYes\n");
      EXPECT_FALSE(IsActive(ws->quizPanel));
    }
  }
}

TEST_F(BackKeyTest, ADuelsQuestionSpeaksOfTheDuel) {
  ws->quizType = QuizType::Duel;
  Run("click QuizLeave\n");
  EXPECT_EQ(GetText(ObjRef(engine->FindIncludingInactive("LeaveConfirm/Card/Text"))),
            "Düellodan çıkılsın mı? Bu düello kaybedilir.");
  EXPECT_FALSE(ws->CountdownHeld()) << "a duel's clock runs against an opponent who plays on";
}

TEST_F(BackKeyTest, TheQuestionHoldsTheMarathonClockUntilItIsAnswered) {
  user->hak = 5;
  user->level = 5;
  Run("call MenuController.PlayMarathon\n");
  engine->Advance(3.5);
  const float before = ws->timeLimit;
  ASSERT_LT(before, 30.f);
  ASSERT_GT(before, 20.f);
  Run("back\n");
  ASSERT_TRUE(Shown("LeaveConfirm"));
  engine->Advance(11);
  EXPECT_FLOAT_EQ(ws->timeLimit, before) << "the clock stands while the question is open";
  EXPECT_FALSE(Shown("QuizPanel/container")) << "and the letters are out of sight";
  EXPECT_FALSE(ws->KeyPress(engine::Engine::GameKey::Right, 0)) << "and take no keys";
  Run("click LeaveConfirmNo\n");
  EXPECT_TRUE(Shown("QuizPanel/container"));
  engine->Advance(2);
  EXPECT_NEAR(ws->timeLimit, before - 2.f, 0.05f) << "and runs on after the answer";
  Run("back\nback\n");  // the back key answers "go on" too
  EXPECT_FALSE(Shown("LeaveConfirm"));
  engine->Advance(1);
  EXPECT_NEAR(ws->timeLimit, before - 3.f, 0.05f);
}

}  // namespace
}  // namespace hf
