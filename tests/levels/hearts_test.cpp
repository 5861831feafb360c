#include "../support/game_fixture.hpp"
#include "levels/hearts.hpp"

namespace hf {
namespace {

class HeartsTest : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    StartDatabase();
    engine::GameObject* p = engine->CreateObject("HakPanel");
    // The panel stays closed while its references are filled in, because opening it draws from
    // them.
    p->SetActive(false);
    panel = p->AddComponent<HakPanel>();
    for (int i = 0; i < 10; ++i) {
      auto* h = engine->CreateObject("haks[" + std::to_string(i) + "]", p);
      h->AddComponent<engine::Image>();
      panel->haks.push_back(h);
    }
    panel->t1 = engine->CreateObject("t1", p);
    panel->t2 = engine->CreateObject("t2", p);
    panel->hakAlButon = engine->CreateObject("hakAlButon", p);
    panel->header = engine->CreateObject("header", p);
    panel->header->AddComponent<engine::Text>();
  }
  int RedIcons() {
    int n = 0;
    // Each comparison adds 1 or 0, so n ends as the number of icons in full red.
    for (auto& h : panel->haks) n += ImageOf(h)->color == engine::Color{1, 0, 0, 1};
    return n;
  }
  HakPanel* panel;
};

TEST_F(HeartsTest, PanelByCount) {
  struct Case {
    int hak, lang;
    int red;
    bool refill, t2;
    const char* header;
  } cases[] = {
      {0, 0, 0, true, false, "You are out of hearts... Time to get new ones!"},
      {-1, 1, 0, true, false, "Hakların Bitti... Yenileme Zamanı!"},
      {10, 0, 10, false, true, "You can easily increase your hearts!"},
      {12, 1, 10, false, true, "Haklarını Kolayca Artırabilirsin!"},
      {3, 0, 3, true, false, "You can easily increase your hearts!"},
  };
  for (auto c : cases) {
    user->hak = c.hak;
    lm->languageIndex = c.lang;
    // After the first row the panel is already open, so it must be closed for the next activation
    // to redraw it.
    panel->gameObject()->SetActive(false);
    panel->gameObject()->SetActive(true);  // opening the panel redraws it
    EXPECT_EQ(RedIcons(), c.red) << c.hak;
    EXPECT_EQ(IsActive(panel->hakAlButon), c.refill) << c.hak;
    EXPECT_EQ(IsActive(panel->t1), c.refill) << c.hak;
    EXPECT_EQ(IsActive(panel->t2), c.t2) << c.hak;
    EXPECT_EQ(GetText(panel->header), c.header) << c.hak;
  }
}

TEST_F(HeartsTest, RefillSetsTenAndWritesIt) {
  SignIn("u1");
  user->hak = 3;
  panel->gameObject()->SetActive(true);
  panel->clickRewarded();  // no advert ready: granted at once
  EXPECT_EQ(user->hak, 10) << "set, not added";
  EXPECT_EQ(Read("Main/Scores/u1/Hak"), 10);
  EXPECT_EQ(RedIcons(), 10);
  EXPECT_FALSE(IsActive(panel->hakAlButon));
  EXPECT_EQ(panel->gameObject()->GetComponent<engine::Animation>()->current, "SablonAcil");
}

// With nobody signed in the hearts still rise to ten, but no score node is created.
TEST_F(HeartsTest, RefillWithoutAPlayerStaysInMemory) {
  user->hak = 0;
  panel->clickRewarded();
  EXPECT_EQ(user->hak, 10);
  EXPECT_TRUE(Read("Main/Scores").is_null());
}

TEST_F(HeartsTest, RefillControlByRewardKind) {
  SignIn("u2");
  auto* control = engine->CreateObject("getNewHearts")->AddComponent<getNewHearts>();
  user->hak = 2;
  control->clickRewarded(2);
  EXPECT_EQ(user->hak, 2) << "only kind 1 refills";
  control->clickRewarded(1);
  EXPECT_EQ(user->hak, 10);
  EXPECT_EQ(Read("Main/Scores/u2/Hak"), 10);
  lm->invitePanel = engine->CreateObject("invitePanel");
  user->hak = 1;
  // CompleteMethod takes the reward kind from this field: 2 leaves the hearts alone and closes the
  // invitation, 1 stands for the refill.
  control->rekindex = 2;
  control->CompleteMethod(true);
  EXPECT_FALSE(IsActive(lm->invitePanel)) << "a finished advert closes the invitation";
  EXPECT_EQ(user->hak, 1);
  control->rekindex = 1;
  // Kind 1 would refill, so the unchanged count is due to the false argument alone.
  control->CompleteMethod(false);
  EXPECT_EQ(user->hak, 1) << "an advert closed early grants nothing";
}

TEST_F(HeartsTest, OutOfHeartsSwitchesFollowTheCountEveryFrame) {
  auto* check = engine->CreateObject("HakCheck")->AddComponent<HakCheck>();
  check->gos = {engine->CreateObject("gos[0]"), engine->CreateObject("gos[1]")};
  auto* res = engine->CreateObject("ResHakHandler")->AddComponent<ResHakHandler>();
  res->hakButon = engine->CreateObject("hakButon");
  // Shown exactly while the count is 0 or less; each case from the other
  // side, so that every switch has to move.
  const struct {
    int32_t hearts;
    bool none;  // the out-of-hearts controls are shown
  } cases[] = {{1, false}, {0, true}, {1, false}, {-1, true}, {10, false}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hearts);
    user->hak = c.hearts;
    Frames(1);
    EXPECT_EQ(IsActive(check->gos[0]), c.none);
    EXPECT_EQ(IsActive(check->gos[1]), c.none);
    EXPECT_EQ(IsActive(res->hakButon), c.none);
  }
}

}  // namespace
}  // namespace hf
