// The result screens drawn at 1280x720, 1500x720 and 1920x1080 in both
// languages: the duel's result keeps its title row to the title, the lines
// of each half inside the half, the words line clear between the halves and
// the controls, and its controls in one centred row clear of each other and
// of the screen's edges, in each of its states; the strips under the level
// results stand clear of the screen's edge; the marathon's end keeps its
// words control in its row of controls.
#include <algorithm>
#include <utility>
#include <vector>

#include "../support/main_scene_fixture.hpp"
#include "puzzle/word_scramble.hpp"
#include "render/renderer.hpp"

namespace hf::testing {
namespace {

constexpr std::pair<int, int> kSizes[] = {{1280, 720}, {1500, 720}, {1920, 1080}};

// A drawn rectangle in output pixels, y down.
struct Box {
  float left = 0, top = 0, right = 0, bottom = 0;
};
Box BoxOf(const render::DrawNode& n) { return {n.x, n.y, n.x + n.w, n.y + n.h}; }
bool Overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool Under(const engine::GameObject* g, const engine::GameObject* ancestor) {
  for (const engine::GameObject* p = g ? g->parent() : nullptr; p; p = p->parent())
    if (p == ancestor) return true;
  return false;
}
std::string Where(const Box& b) {
  return "[" + std::to_string(b.left) + ", " + std::to_string(b.top) + " .. " + std::to_string(b.right) + ", " +
         std::to_string(b.bottom) + "]";
}

class ResultLayoutTest : public MainSceneFixture {
 protected:
  // A duel's five questions played (the board as the duel start sets it),
  // its result screen up and waiting for the opponent's half.
  void PlayDuelToItsResult(const std::string& scene) {
    Start(scene);
    user->level = 30;
    user->hak = 5;
    Run("call MenuController.HideAll\ncall WordScramble.ShowPuzzlePanel\ncall WordScramble.SetQuizType 3\n"
        "call WordScramble.SetTimeLimit 100\ncall WordScramble.SetDuelBoard 2 92 3 94 5\n"
        "call WordScramble.startGame\nwait 2.5\n");
    for (int q = 0; q < 5; ++q) Run("solve\nwait 2.5\n");
    Run("wait 0.5\n");
    ASSERT_TRUE(Shown("oyunSonuDuel"));
  }

  const render::DrawNode* Node(const std::string& path) {
    engine::GameObject* g = engine->FindIncludingInactive(path);
    return g ? renderer.NodeOf(g) : nullptr;
  }

  // The duel result as drawn now, at every size.
  void ExpectDuelResultLaidOut() {
    for (auto [w, h] : kSizes) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      const std::vector<render::DrawNode> nodes = renderer.Layout(*engine, w, h);
      const render::DrawNode* title = Node("oyunSonuDuel/noticeText");
      const render::DrawNode* me = Node("mePanel");
      const render::DrawNode* op = Node("opPanel");
      const render::DrawNode* words = Node("oyunSonuDuel/kelimeler");
      ASSERT_TRUE(title && me && op && words);
      const float unit = me->unit;
      const float halvesBottom = std::max(me->y + me->h, op->y + op->h);

      // The lines of each half stay inside it, clear of its edges.
      for (const render::DrawNode* half : {me, op}) {
        for (const render::DrawNode& n : nodes) {
          if (n.object == half->object || !n.object->activeInHierarchy() || !Under(n.object, half->object))
            continue;
          if (!n.object->GetComponent<engine::Text>() && !n.object->GetComponent<engine::Image>()) continue;
          const Box b = BoxOf(n), edge = BoxOf(*half);
          const float margin = 6 * unit;
          EXPECT_TRUE(b.left >= edge.left + margin && b.right <= edge.right - margin && b.top >= edge.top + margin &&
                      b.bottom <= edge.bottom - margin)
              << n.object->name << " " << Where(b) << " reaches an edge of " << half->object->name << " "
              << Where(edge);
        }
      }

      // The controls: one centred row under the words line, apart from each
      // other, out of the title's row, clear of the screen's edges.
      const engine::GameObject* screen = engine->FindIncludingInactive("oyunSonuDuel");
      std::vector<const render::DrawNode*> controls;
      for (const render::DrawNode& n : nodes) {
        if (!n.object->activeInHierarchy() || !n.object->GetComponent<engine::Button>()) continue;
        if (!Under(n.object, screen)) continue;
        if (Under(n.object, me->object) || Under(n.object, op->object)) continue;
        if (n.object->parent() && n.object->parent()->name.rfind("res", 0) == 0) continue;  // inside a rematch view
        controls.push_back(&n);
      }
      ASSERT_FALSE(controls.empty());
      float left = static_cast<float>(w), right = 0, top = static_cast<float>(h);
      for (size_t i = 0; i < controls.size(); ++i) {
        const Box b = BoxOf(*controls[i]);
        const std::string name = controls[i]->object->name;
        const float margin = 12 * unit;
        EXPECT_TRUE(b.left >= margin && b.top >= margin && b.right <= w - margin && b.bottom <= h - margin)
            << name << " " << Where(b) << " touches the screen's edge";
        EXPECT_FALSE(b.top < title->y + title->h && title->y < b.bottom) << name << " stands in the title's row";
        EXPECT_GE(b.top, halvesBottom) << name << " is not under the halves";
        for (size_t j = 0; j < i; ++j)
          EXPECT_FALSE(Overlap(b, BoxOf(*controls[j]))) << name << " overlaps " << controls[j]->object->name;
        left = std::min(left, b.left);
        right = std::max(right, b.right);
        top = std::min(top, b.top);
      }
      EXPECT_NEAR(left, w - right, 2) << "the row of controls is not centred";

      // The words line (or the rematch view over it) between the halves and
      // the controls, clear of both.
      std::vector<const render::DrawNode*> between = {words};
      for (const char* view : {"resWait", "resInvite", "resRejected", "resRejected2"})
        if (const render::DrawNode* v = Node(view); v && v->object->activeInHierarchy()) between.push_back(v);
      for (const render::DrawNode* n : between) {
        EXPECT_GE(n->y, halvesBottom + 6 * unit) << n->object->name << " touches the halves";
        EXPECT_LE(n->y + n->h, top - 6 * unit) << n->object->name << " touches the controls";
      }
    }
  }

  render::Renderer renderer;
};

TEST_F(ResultLayoutTest, TheDuelResultKeepsItsRowsApartInEveryStateAtEverySize) {
  for (const char* scene : {"MainSceneTr", "MainSceneEn"}) {
    SCOPED_TRACE(scene);
    if (std::string(scene) != "MainSceneTr") {
      Close();
      Open();
    }
    PlayDuelToItsResult(scene);
    ASSERT_TRUE(Shown("StopWaiting"));
    {
      SCOPED_TRACE("waiting for the opponent");
      ExpectDuelResultLaidOut();
    }
    Run("wait 96\nuntil active backButons true 6\nwait 1.5\n");
    ASSERT_TRUE(Shown("backButons"));
    ASSERT_FALSE(Shown("StopWaiting"));
    {
      SCOPED_TRACE("the verdict in");
      ExpectDuelResultLaidOut();
    }
    user->hak = 0;
    Advance(0.1);
    ASSERT_TRUE(Shown("oyunSonuDuel/hakButon"));
    {
      SCOPED_TRACE("no hearts left");
      ExpectDuelResultLaidOut();
    }
    engine->FindIncludingInactive("resWait")->SetActive(true);
    Advance(0.1);
    {
      SCOPED_TRACE("a rematch asked");
      ExpectDuelResultLaidOut();
      for (auto [w, h] : kSizes) {
        renderer.Layout(*engine, w, h);
        const render::DrawNode* view = Node("resWait");
        const render::DrawNode* withdraw = Node("resWait/WithdrawRematch");
        ASSERT_TRUE(view && withdraw);
        EXPECT_GE(withdraw->y, view->y);
        EXPECT_LE(withdraw->y + withdraw->h, view->y + view->h) << "the withdraw control runs out of its view";
        EXPECT_LE(withdraw->x + withdraw->w, view->x + view->w - 8 * view->unit);
      }
    }
  }
}

TEST_F(ResultLayoutTest, TheLevelResultStripsStandClearOfTheScreensEdge) {
  Start();
  for (const char* strip : {"failedPanel/MissedStrip", "başarıPanel/RecapStrip"}) {
    SCOPED_TRACE(strip);
    engine::GameObject* panel = engine->FindIncludingInactive(strip)->parent();
    panel->SetActive(true);
    Advance(1);  // its opening animation played
    for (auto [w, h] : kSizes) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      renderer.Layout(*engine, w, h);
      const render::DrawNode* s = Node(strip);
      const render::DrawNode* card = Node(panel->name + "/Card");
      ASSERT_TRUE(s && card);
      EXPECT_LE(s->y + s->h, h - 12 * s->unit) << "the strip touches the screen's bottom edge";
      EXPECT_GE(s->y, card->y + card->h) << "the strip runs under the result's card";
    }
    panel->SetActive(false);
  }
}

// The marathon's end view: the run's words control stands in the row of the
// view's controls, clear of the count and the two bests above it.
TEST_F(ResultLayoutTest, TheMarathonsEndKeepsItsWordsControlInItsRowOfControls) {
  for (const char* scene : {"MainSceneTr", "MainSceneEn"}) {
    SCOPED_TRACE(scene);
    Restart(scene);
    user->level = 5;
    user->hak = 5;
    Advance(0.1);
    Run("click MarathonButton\nwait 0.6\nclick MarathonStart\nwait 1\nsolve\nwait 40\n");
    ASSERT_TRUE(Shown("marathonPanel/son"));
    ASSERT_TRUE(Shown("MarathonRecapButton"));
    for (auto [w, h] : kSizes) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      renderer.Layout(*engine, w, h);
      std::vector<const render::DrawNode*> controls;
      for (const char* name : {"MarathonAgain", "MarathonMenu", "MarathonRecapButton"}) {
        const render::DrawNode* n = Node("marathonPanel/son/" + std::string(name));
        ASSERT_TRUE(n) << name;
        controls.push_back(n);
      }
      for (const char* text : {"marathonPanel/puant", "marathonPanel/son/sBest", "marathonPanel/son/sDay",
                               "marathonPanel/son/BestLabel", "marathonPanel/son/DayLabel"}) {
        const render::DrawNode* t = Node(text);
        ASSERT_TRUE(t) << text;
        for (const render::DrawNode* c : controls)
          EXPECT_FALSE(Overlap(BoxOf(*c), BoxOf(*t))) << c->object->name << " covers " << text;
      }
      float left = static_cast<float>(w), right = 0;
      for (size_t i = 0; i < controls.size(); ++i) {
        const Box b = BoxOf(*controls[i]);
        EXPECT_NEAR(b.top, controls[0]->y, 1) << controls[i]->object->name << " is out of the row";
        EXPECT_GE(b.left, 12 * controls[i]->unit);
        EXPECT_LE(b.right, w - 12 * controls[i]->unit);
        for (size_t j = 0; j < i; ++j)
          EXPECT_FALSE(Overlap(b, BoxOf(*controls[j]))) << controls[i]->object->name << " overlaps "
                                                        << controls[j]->object->name;
        left = std::min(left, b.left);
        right = std::max(right, b.right);
      }
      EXPECT_NEAR(left, w - right, 2) << "the row of controls is not centred";
    }
  }
}

}  // namespace
}  // namespace hf::testing
