// Play at 0 hearts: every start control opens the hearts panel instead, and
// the count never goes below 0.
#include "../support/campaign_fixture.hpp"
#include "core/screen.hpp"
#include "scenes/menu_screens.hpp"

namespace hf {
namespace {

class ZeroHeartsTest : public testing::CampaignFixture {
 protected:
  void ExpectRefused(const std::string& what) {
    engine->Advance(2.0);
    EXPECT_EQ(user->hak, 0) << what;
    EXPECT_FALSE(IsActive(ws->quizPanel)) << what << ": no puzzle is shown";
    EXPECT_FALSE(ws->IsInvoking("startGame")) << what;
    EXPECT_TRUE(IsActive(ObjRef(engine->FindIncludingInactive("HakPanel")))) << what << ": the hearts panel opens";
    EXPECT_NE(Read("Main/Scores/" + user->userId + "/Hak"), -1) << what;
    Run("click HakPanelClose\n");
  }
};

TEST_F(ZeroHeartsTest, TheLevelAndTheMarathonDoNotStart) {
  SignIn("Kalpsiz");
  user->level = 7;  // the marathon is open
  const struct {
    const char* what;
    const char* script;
  } cases[] = {
      // The level panel shows "get hearts" in place of "play" at 0; the start
      // itself checks again.
      {"a level", "call MenuController.OpenLevels\ncall MenuController.OpenLevelPanel\nwait 0.1\n"
                  "expect active PlayButton false\nexpect active hakButon true\ncall MenuController.PlayLevel\n"},
      {"the marathon", "call MenuController.BackToMenu\ncall MenuController.OpenMarathon\nclick MarathonStart\n"},
  };
  for (const auto& c : cases) {
    user->hak = 0;
    ws->quizPanel->SetActive(false);
    Run(c.script);
    ExpectRefused(c.what);
  }
}

TEST_F(ZeroHeartsTest, TheRetryAfterTheLastHeartsFailureDoesNotStart) {
  SignIn("Sonkalp");
  user->hak = 1;
  Run("call MenuController.PlayLevel\n");
  engine->Advance(1.0);
  ASSERT_EQ(user->hak, 0) << "the start took the last heart";
  engine->Advance(65);  // the level runs out of time
  ASSERT_TRUE(IsActive(ws->failedPanel));
  ws->quizPanel->SetActive(false);
  Run("click RetryButton\n");
  ExpectRefused("the retry");
}

// The retry is the menu controller's own step: with a heart left it hides the
// failure panel and plays the level again for a heart; with none it opens the
// hearts panel and the failure panel stays.
TEST_F(ZeroHeartsTest, TheRetryStepPlaysAgainOnlyWithAHeartLeft) {
  SignIn("Yeniden");
  engine::GameObject* holder = engine->FindIncludingInactive("MenuController");
  ASSERT_NE(holder, nullptr);
  auto* menu = holder->GetComponent<scenes::MenuController>();
  ASSERT_NE(menu, nullptr);
  const struct {
    int32_t hearts;
    bool plays;
  } cases[] = {{0, false}, {2, true}};
  for (const auto& c : cases) {
    user->hak = 3;
    Run("call MenuController.PlayLevel\n");
    engine->Advance(65);  // the level runs out of time
    ASSERT_TRUE(IsActive(ws->failedPanel)) << c.hearts;
    user->hak = c.hearts;
    menu->RetryLevel();
    engine->Advance(1.0);
    EXPECT_EQ(IsActive(ws->failedPanel), !c.plays) << c.hearts;
    EXPECT_EQ(IsActive(ObjRef(engine->FindIncludingInactive("HakPanel"))), !c.plays) << c.hearts;
    EXPECT_EQ(user->hak, c.plays ? c.hearts - 1 : 0) << c.hearts << ": a retry takes a heart";
    SetActive(ObjRef(engine->FindIncludingInactive("HakPanel")), false);
  }
}

}  // namespace
}  // namespace hf
