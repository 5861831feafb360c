// What comes over a result keeps clear of what the player reads and presses
// next: the record banner waits until the result is left (the newest
// announcement then shows), an interstitial earned on a result shows as the
// player leaves it, not over its controls; and panels keep their contents
// inside: the promotions' buttons and the level tiles' labels.
#include "../support/main_scene_fixture.hpp"
#include "core/services.hpp"
#include "platform/ads/built_in_ads.hpp"
#include "puzzle/word_scramble.hpp"
#include "render/renderer.hpp"
#include "scenes/ad_overlay.hpp"

namespace hf::testing {
namespace {

class ClearOfControlsTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    Start();
    ws = WordScramble::main.get();
    ASSERT_NE(ws, nullptr);
  }
  void TearDown() override {
    services().ads = nullptr;
    MainSceneFixture::TearDown();
    ads.reset();
  }
  // The house adverts, as the game has them.
  void WithAdverts() {
    ads = std::make_unique<ads::BuiltInAds>(engine->Queue());
    ads->Initialize();
    services().ads = ads.get();
    scenes::BuildAdOverlay(*engine, ads.get());
  }
  // The level on the map's start control played to its end (`from` the
  // map, else the success panel's next-level control).
  void PlayLevel(bool fromMap) {
    if (fromMap) Run("click LevelsButton\nwait 0.6\nclick baslaButon\nclick PlayButton\nwait 1\n");
    const int count = ws->soruSayisi;
    for (int q = 0; q < count; ++q) Run(q + 1 < count ? "solve\nwait 2.5\n" : "solve\nwait 1.5\n");
    ASSERT_TRUE(IsActive(ws->başarıPanel));
  }
  WordScramble* ws = nullptr;
  std::unique_ptr<ads::BuiltInAds> ads;
};

TEST_F(ClearOfControlsTest, TheBannerWaitsUntilTheResultIsLeftAndTheNewestAnnouncementShows) {
  user->level = 19;  // a new title at each of the next two levels' ends
  user->hak = 5;
  Advance(0.1);
  PlayLevel(true);
  Run("wait 1\n");
  EXPECT_FALSE(Shown("üstBilgiGO")) << "not over the result's title";
  Run("click NextLevelButton\nwait 1.5\n");
  EXPECT_FALSE(Shown("üstBilgiGO")) << "not over the words being played";
  PlayLevel(false);
  Run("wait 6\n");
  EXPECT_FALSE(Shown("üstBilgiGO"));
  Run("click WinMapButton\nwait 0.2\n");
  ASSERT_TRUE(Shown("üstBilgiGO")) << "shown once the result is left";
  EXPECT_EQ(TextAt("üstBilgiGO/üstBilgi2"), "Elementary") << "the newest of the two";
  Run("wait 4.5\n");
  EXPECT_TRUE(Shown("üstBilgiGO")) << "its full five seconds";
  Run("wait 0.7\n");
  EXPECT_FALSE(Shown("üstBilgiGO"));
}

TEST_F(ClearOfControlsTest, AnInterstitialEarnedOnAResultShowsAsThePlayerLeavesIt) {
  struct Case {
    const char* leave;  // how the player leaves the success panel
    const char* after;  // the screen the leave leads to
  };
  for (const Case& c : {Case{"click NextLevelButton", "QuizPanel"}, Case{"back", "LevelMap"}}) {
    SCOPED_TRACE(c.leave);
    if (!ads) WithAdverts();
    user->level = 19;  // a ten-question level, then a five-question one: fifteen answered
    user->hak = 5;
    Advance(0.1);
    PlayLevel(true);
    Run("click NextLevelButton\nwait 1.5\n");
    PlayLevel(false);
    Run("wait 4\n");
    EXPECT_FALSE(Shown("AdPanel")) << "not over the result's controls";
    EXPECT_TRUE(Shown("NextLevelButton"));
    const std::string header = ws->kategorii ? ws->kategorii->text : "";
    Run(std::string(c.leave) + "\nwait 0.2\n");
    ASSERT_TRUE(Shown("AdPanel")) << "shown between the games";
    EXPECT_TRUE(Shown("başarıPanel")) << "the next screen waits for the advert";
    EXPECT_FALSE(Shown("LevelMap"));
    EXPECT_EQ(ws->kategorii ? ws->kategorii->text : "", header) << "no level started under it";
    Run("wait 6\nclick AdClose\nwait 0.2\n");
    EXPECT_FALSE(Shown("AdPanel"));
    EXPECT_TRUE(Shown(c.after)) << "the control's step once the advert closed";
    EXPECT_FALSE(Shown("başarıPanel"));
    Run("back\nwait 0.2\n");
    if (Shown("LeaveConfirm")) Run("click LeaveConfirmYes\nwait 0.2\n");
    Run("back\nwait 0.2\n");
    EXPECT_TRUE(Shown("MainMenu"));
  }
}

// The hearts panel's refill through the screens: an advert closed before its
// end gives nothing, one watched to its end fills the hearts.
TEST_F(ClearOfControlsTest, ARewardedAdvertClosedEarlyGivesNoHearts) {
  WithAdverts();
  for (bool watched : {false, true}) {
    SCOPED_TRACE(watched);
    user->hak = 3;
    Advance(0.1);
    Run("click HeartsButton\nwait 0.3\nclick hakAlButon\nwait 0.3\n");
    ASSERT_TRUE(Shown("AdPanel"));
    if (watched) Run("wait 20\n");
    Run("click AdClose\nwait 0.3\n");
    EXPECT_FALSE(Shown("AdPanel"));
    EXPECT_EQ(user->hak, watched ? 10 : 3);
    EXPECT_TRUE(Shown("HakPanel"));
    Run("click HakPanelClose\nwait 0.2\n");
  }
}

// The rectangle of `path` drawn at 1280x720 lies inside the one of `within`
// with `margin` pixels to spare on the left and the right.
void ExpectInside(render::Renderer& r, engine::Engine& e, const std::string& path, const std::string& within,
                  float margin) {
  r.Layout(e, 1280, 720);
  const render::DrawNode* inner = r.NodeOf(e.FindIncludingInactive(path));
  const render::DrawNode* outer = r.NodeOf(e.FindIncludingInactive(within));
  ASSERT_TRUE(inner && outer) << path << " in " << within << " is not drawn";
  EXPECT_GE(inner->x - outer->x, margin) << path << " reaches the left edge of " << within;
  EXPECT_GE((outer->x + outer->w) - (inner->x + inner->w), margin) << path << " reaches the right edge of " << within;
}

TEST_F(ClearOfControlsTest, APromotionsButtonsStayInsideItsPanelInBothLanguages) {
  render::Renderer r;
  for (const char* scene : {"MainSceneTr", "MainSceneEn"}) {
    SCOPED_TRACE(scene);
    Restart(scene);
    engine->screenWidth = 1280;
    engine->screenHeight = 720;
    for (int i = 0; i < 3; ++i) {
      const std::string panel = "girisRekPanels[" + std::to_string(i) + "]";
      ASSERT_NE(engine->FindIncludingInactive(panel), nullptr);
      engine->FindIncludingInactive(panel)->SetActive(true);
      Advance(1);  // its opening animation played
      for (const char* b : {"PromoGo", "PromoClose"})
        ExpectInside(r, *engine, std::string(b) + "[" + std::to_string(i) + "]", panel + "/Window", 16);
      engine->FindIncludingInactive(panel)->SetActive(false);
    }
  }
}

// A level result's two choices: apart, inside their card with room, and
// centred on it, in both languages (a long label widens its button). The
// marathon's end view lays its pair out again with its words control.
TEST_F(ClearOfControlsTest, AResultsTwoChoicesAreCentredOnTheirCardInBothLanguages) {
  render::Renderer r;
  struct Pair {
    const char* panel;  // shown, with `view` in it
    const char* view;
    const char* card;
    const char* first;
    const char* second;
  };
  const Pair pairs[] = {
      {"başarıPanel", "başarıPanel/Card/basariDevam", "başarıPanel/Card", "NextLevelButton", "WinMapButton"},
      {"failedPanel", "failedPanel/Card", "failedPanel/Card", "RetryButton", "LoseMapButton"},
  };
  for (const char* scene : {"MainSceneTr", "MainSceneEn"}) {
    SCOPED_TRACE(scene);
    Restart(scene);
    for (const Pair& p : pairs) {
      SCOPED_TRACE(p.first);
      engine->FindIncludingInactive(p.panel)->SetActive(true);
      engine->FindIncludingInactive(p.view)->SetActive(true);
      r.Layout(*engine, 1280, 720);
      const render::DrawNode* card = r.NodeOf(engine->FindIncludingInactive(p.card));
      const render::DrawNode* a = r.NodeOf(engine->FindIncludingInactive(p.first));
      const render::DrawNode* b = r.NodeOf(engine->FindIncludingInactive(p.second));
      ASSERT_TRUE(card && a && b);
      EXPECT_GE(b->x - (a->x + a->w), 40.f) << "the choices stand too close";
      const float left = a->x - card->x, right = (card->x + card->w) - (b->x + b->w);
      EXPECT_GE(std::min(left, right), 16.f) << "a choice reaches the card's edge";
      EXPECT_NEAR(left, right, 2.f) << "the pair is off the card's centre";
      engine->FindIncludingInactive(p.panel)->SetActive(false);
    }
  }
}

// The advert's shade dims the whole window, the bands beside the stage too.
TEST_F(ClearOfControlsTest, TheAdvertsShadeCoversTheWholeWindowAtEverySize) {
  WithAdverts();
  engine::GameObject* shade = engine->FindIncludingInactive("AdPanel");
  ASSERT_TRUE(shade);
  shade->SetActive(true);
  render::Renderer r;
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{1500, 720}, std::pair{1920, 1080}, std::pair{1024, 768}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    r.Layout(*engine, w, h);
    const render::DrawNode* n = r.NodeOf(shade);
    ASSERT_TRUE(n);
    EXPECT_LE(n->x, 0);
    EXPECT_LE(n->y, 0);
    EXPECT_GE(n->x + n->w, w);
    EXPECT_GE(n->y + n->h, h);
    const render::DrawNode* card = r.NodeOf(engine->FindIncludingInactive("AdCard"));
    ASSERT_TRUE(card);
    EXPECT_NEAR(card->x + card->w / 2, w / 2.f, 1.f) << "the card stays centred";
    EXPECT_NEAR(card->y + card->h / 2, h / 2.f, 1.f);
  }
}

TEST_F(ClearOfControlsTest, TheLevelTilesLabelsKeepClearOfTheTilesEdges) {
  user->level = 12;
  Advance(0.1);
  Run("click LevelsButton\nwait 0.6\n");
  render::Renderer r;
  engine->screenWidth = 1280;
  engine->screenHeight = 720;
  for (int i = 0; i < 10; ++i) {
    const std::string k = "[" + std::to_string(i) + "]";
    for (const char* label : {"levelInfo", "levelInfo2"}) {
      ExpectInside(r, *engine, "levelButtons" + k + "/" + label + k, "levelButtons" + k, 20);
      // "Days/Months/Seasons" wrapped would break inside its last word.
      auto* text = engine->FindIncludingInactive("levelButtons" + k + "/" + label + k)->GetComponent<engine::Text>();
      ASSERT_TRUE(text);
      EXPECT_FALSE(text->wrap) << label << k << " may break onto a second line";
    }
  }
}

TEST_F(ClearOfControlsTest, TheShadeUnderADuelLeftNoticeCoversTheWholeWindowAtEverySize) {
  ASSERT_TRUE(lm->bgUyariPanel && lm->duelLostPanel);
  SetActive(lm->bgUyariPanel, true);
  SetActive(lm->duelLostPanel, true);
  render::Renderer r;
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{1500, 720}, std::pair{1920, 1080}, std::pair{1024, 768}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    r.Layout(*engine, w, h);
    const render::DrawNode* n = r.NodeOf(lm->bgUyariPanel.get());
    ASSERT_TRUE(n);
    EXPECT_LE(n->x, 0);
    EXPECT_LE(n->y, 0);
    EXPECT_GE(n->x + n->w, w);
    EXPECT_GE(n->y + n->h, h);
    const render::DrawNode* card = r.NodeOf(lm->duelLostPanel->Find("Window"));
    ASSERT_TRUE(card);
    EXPECT_NEAR(card->x + card->w / 2, w / 2.f, 1.f) << "the notice stays centred";
    EXPECT_NEAR(card->y + card->h / 2, h / 2.f, 1.f);
  }
}

}  // namespace
}  // namespace hf::testing
