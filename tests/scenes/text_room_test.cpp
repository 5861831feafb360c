// Texts that differ in length between the languages keep their room: the
// flag picker's tabs stay inside its card, the marathon's rules stand above
// the count their last line names, the notice of a name changed elsewhere
// covers none of the main menu's controls, an invitation's three answers
// read on one line at one size, and a leaderboard's "10." fits its box.
#include <SDL.h>

#include "../support/main_scene_fixture.hpp"
#include "render/renderer.hpp"
#include "render/text_render.hpp"
#include "scenes/widgets.hpp"

namespace hf::testing {
namespace {

class TextRoomTest : public MainSceneFixture {
 protected:
  engine::GameObject* At(const std::string& path) { return engine->FindIncludingInactive(path); }
  static float Left(const engine::GameObject* g) { return g->rect.position.x - g->rect.sizeDelta.x / 2; }
  static float Right(const engine::GameObject* g) { return g->rect.position.x + g->rect.sizeDelta.x / 2; }
  static float Bottom(const engine::GameObject* g) { return g->rect.position.y - g->rect.sizeDelta.y / 2; }
  static float Top(const engine::GameObject* g) { return g->rect.position.y + g->rect.sizeDelta.y / 2; }
};

TEST_F(TextRoomTest, TheFlagTabsStayInsideTheirCardInBothLanguages) {
  for (const char* scene : {"MainSceneTr", "MainSceneEn"}) {
    SCOPED_TRACE(scene);
    Start(scene);
    engine::GameObject* card = At("FlagSelectPanel/Card");
    ASSERT_TRUE(card);
    const float edge = card->rect.sizeDelta.x / 2 - 32;
    float left = 0, right = 0;
    for (int i = 0; i < 6; ++i) {
      engine::GameObject* tab = At("FlagSelectPanel/Card/contButtons[" + std::to_string(i) + "]");
      ASSERT_TRUE(tab) << i;
      left = std::min(left, Left(tab));
      right = std::max(right, Right(tab));
      if (i > 0) {
        engine::GameObject* before = At("FlagSelectPanel/Card/contButtons[" + std::to_string(i - 1) + "]");
        EXPECT_GE(Left(tab), Right(before)) << "tab " << i << " overlaps the one before";
      }
    }
    EXPECT_GE(left, -edge) << "the tabs reach the card's left edge";
    EXPECT_LE(right, edge) << "the tabs reach the card's right edge";
  }
}

// The width `text` is drawn at `px` pixels on one line, bold.
int DrawnWidth(render::TextRenderer& fonts, const std::string& text, int px) {
  render::TextRequest req;
  req.text = text;
  req.fontPx = px;
  req.bold = true;
  req.bestFit = false;
  req.wrap = false;
  req.boxW = 10000;
  req.boxH = 200;
  render::RenderedText r = fonts.Render(req);
  if (r.surface) SDL_FreeSurface(r.surface);
  return r.contentW;
}

TEST_F(TextRoomTest, AnInvitationsThreeAnswersReadOnOneLineAtOneSize) {
  render::TextRenderer fonts("");
  ASSERT_TRUE(fonts.ok()) << "no font";
  for (const char* scene : {"MainSceneTr", "MainSceneEn"}) {
    SCOPED_TRACE(scene);
    Start(scene);
    int size = 0;
    for (const char* name : {"RejectButton", "RejectAllButton", "AcceptButton"}) {
      SCOPED_TRACE(name);
      engine::GameObject* button = At(std::string("invitePanel/") + name);
      ASSERT_TRUE(button);
      auto* label = button->Find("Text")->GetComponent<engine::Text>();
      ASSERT_TRUE(label);
      if (size == 0) size = label->fontSize;
      EXPECT_EQ(label->fontSize, size) << "the answers' labels differ in size";
      EXPECT_FALSE(label->wrap) << "a label that wraps comes out on two lines";
      // The unit is one pixel on the stage's own size.
      const float room = button->rect.sizeDelta.x - 2 * scenes::kButtonPadding;
      EXPECT_LE(DrawnWidth(fonts, label->text, label->fontSize), room)
          << label->text << " does not fit its button on one line at its size";
    }
  }
}

TEST_F(TextRoomTest, ALeaderboardsRankFitsItsBoxClearOfTheRowsEdgeAndThePicture) {
  render::TextRenderer fonts("");
  ASSERT_TRUE(fonts.ok()) << "no font";
  Start();
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const std::string row = "HighscorePanel/row[" + std::to_string(i) + "]";
    engine::GameObject* r = At(row);
    engine::GameObject* rank = At(row + "/Rank");
    engine::GameObject* pic = At(row + "/profileIcons[" + std::to_string(i) + "]");
    ASSERT_TRUE(r && rank && pic);
    engine::GameObject* ring = pic->Find("frame");
    ASSERT_TRUE(ring);
    // The rows' children are placed in the row's own frame, centred on it.
    const float rowLeft = -r->rect.sizeDelta.x / 2;
    const float rankLeft = rank->rect.anchoredPosition().x - rank->rect.sizeDelta.x / 2;
    const float rankRight = rank->rect.anchoredPosition().x + rank->rect.sizeDelta.x / 2;
    EXPECT_GE(rankLeft - rowLeft, 12.f) << "the rank stands on the row's edge";
    EXPECT_LE(rankRight, pic->rect.anchoredPosition().x - ring->rect.sizeDelta.x / 2)
        << "the rank runs into the picture's frame";
    auto* text = rank->GetComponent<engine::Text>();
    ASSERT_TRUE(text);
    EXPECT_LE(DrawnWidth(fonts, text->text, text->fontSize), rank->rect.sizeDelta.x)
        << text->text << " is shrunk to fit its box";
  }
}

TEST_F(TextRoomTest, TheMarathonRulesStandAboveTheCountTheyName) {
  Start();
  engine::GameObject* rules = At("marathonPanel/ilk/Rules");
  engine::GameObject* count = At("marathonPanel/puant");
  engine::GameObject* title = At("marathonPanel/ilk/Title");
  ASSERT_TRUE(rules && count && title);
  // The views stretch over the panel, so their children and the count share one frame.
  EXPECT_GE(Bottom(rules), Top(count)) << "the rules end on the count's label: the count comes below them";
  EXPECT_LE(Top(rules), Bottom(title));
}

TEST_F(TextRoomTest, TheRenameNoticeCoversNoControlOfTheMainMenuAtAnySize) {
  Start();
  engine::GameObject* notice = At("RenamedNotice");
  ASSERT_TRUE(notice);
  notice->SetActive(true);
  render::Renderer renderer;
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{1500, 720}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::vector<render::DrawNode> nodes = renderer.Layout(*engine, w, h);
    const render::DrawNode* n = renderer.NodeOf(notice);
    ASSERT_TRUE(n);
    EXPECT_GE(n->x, 0);
    EXPECT_GE(n->y, 0);
    EXPECT_LE(n->x + n->w, w) << "the notice runs off the screen";
    EXPECT_LE(n->y + n->h, h) << "the notice runs off the screen";
    int controls = 0;
    for (const render::DrawNode& c : nodes) {
      if (!c.object->activeInHierarchy() || !c.object->GetComponent<engine::Button>()) continue;
      ++controls;
      const bool apart = c.x >= n->x + n->w || n->x >= c.x + c.w || c.y >= n->y + n->h || n->y >= c.y + c.h;
      EXPECT_TRUE(apart) << "the notice covers " << c.object->name;
    }
    EXPECT_GE(controls, 6) << "the main menu's controls were not laid out";
  }
}

}  // namespace
}  // namespace hf::testing
