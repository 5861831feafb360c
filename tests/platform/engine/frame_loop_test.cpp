// The frame loop's own bookkeeping: which components it starts and updates,
// in which order, as objects move, hide, show and go; the active state each
// object keeps; and typed component lookup.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "test_components.hpp"

namespace hf::engine {
namespace {
using testing::Events;
using testing::Recorder;

// The labels of the components updated in one frame, in order.
std::vector<std::string> UpdatedInOneFrame(Engine& e) {
  Events().clear();
  e.Frame(0.016);
  std::vector<std::string> out;
  for (auto& ev : Events())
    if (ev.size() > 7 && ev.compare(ev.size() - 7, 7, ":Update") == 0) out.push_back(ev.substr(0, ev.size() - 7));
  return out;
}

class StartOnly : public ComponentOf<StartOnly> {
 public:
  HF_COMPONENT_NAME(StartOnly)
  void Start() override { Events().push_back("s:Start"); }
};

// Adds a Recorder "late" to its own object in its first Update.
class Spawner : public ComponentOf<Spawner> {
 public:
  HF_COMPONENT_NAME(Spawner)
  void Update() override {
    Events().push_back("spawner:Update");
    if (!spawned) gameObject()->AddComponent<Recorder>()->label = "late";
    spawned = true;
  }
  bool spawned = false;
};

class Special : public ComponentOf<Special, Recorder> {
 public:
  HF_COMPONENT_NAME(Special)
};

TEST(FrameLoopTest, UpdatesFollowDrawingOrderAndActivationThroughEveryChange) {
  Events().clear();
  Engine e;
  GameObject* root = e.CreateObject("root");
  GameObject* closed = e.CreateObject("closed");
  closed->SetActive(false);
  GameObject* a = e.CreateObject("a", root);
  GameObject* b = e.CreateObject("b", root);
  GameObject* c = e.CreateObject("c", root);
  for (auto [g, label] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}}) g->AddComponent<Recorder>()->label = label;
  struct Step {
    std::string what;
    std::function<void()> act;
    std::vector<std::string> updated;
    std::vector<bool> activeABC;
  };
  const std::vector<Step> steps = {
      {"as built", [] {}, {"a", "b", "c"}, {true, true, true}},
      {"c moved first", [&] { c->SetAsFirstSibling(); }, {"c", "a", "b"}, {true, true, true}},
      {"b moved below a hidden root", [&] { b->SetParent(closed); }, {"c", "a"}, {true, false, true}},
      {"the hidden root shown", [&] { closed->SetActive(true); }, {"c", "a", "b"}, {true, true, true}},
      {"a moved below b", [&] { a->SetParent(b); }, {"c", "b", "a"}, {true, true, true}},
      {"the first root hidden", [&] { root->SetActive(false); }, {"b", "a"}, {true, true, false}},
      {"b's component disabled", [&] { b->GetComponent<Recorder>()->SetEnabled(false); }, {"a"}, {true, true, false}},
      {"b hidden, a with it", [&] { b->SetActive(false); }, {}, {false, false, false}},
      {"b shown, its component still off", [&] { b->SetActive(true); }, {"a"}, {true, true, false}},
      {"b's component enabled", [&] { b->GetComponent<Recorder>()->SetEnabled(true); }, {"b", "a"}, {true, true, false}},
      {"the first root shown again", [&] { root->SetActive(true); }, {"c", "b", "a"}, {true, true, true}},
      {"a marked to go", [&] { e.Destroy(a); }, {"c", "b"}, {true, true, true}},
      {"a gone", [] {}, {"c", "b"}, {true, true, true}},
  };
  for (auto& s : steps) {
    s.act();
    EXPECT_EQ(UpdatedInOneFrame(e), s.updated) << s.what;
    EXPECT_EQ(b->activeInHierarchy(), s.activeABC[1]) << s.what;
    EXPECT_EQ(c->activeInHierarchy(), s.activeABC[2]) << s.what;
    // Once marked, a is freed by the frame that just ran: it is not read again.
    if (s.what != "a gone" && s.what != "a marked to go") {
      EXPECT_EQ(a->activeInHierarchy(), s.activeABC[0]) << s.what;
    }
  }
}

TEST(FrameLoopTest, ComponentsStartOnceAndThoseAddedDuringAFrameWaitForTheNext) {
  Events().clear();
  Engine e;
  GameObject* g = e.CreateObject("g");
  g->AddComponent<StartOnly>();
  g->AddComponent<Spawner>();
  e.Frame(0.016);
  // (the label is set after the hooks of adding have run)
  EXPECT_EQ(Events(), (std::vector<std::string>{"s:Start", "spawner:Update", "r:Awake", "r:OnEnable"}));
  Events().clear();
  e.Frame(0.016);
  EXPECT_EQ(Events(), (std::vector<std::string>{"late:Start", "spawner:Update", "late:Update"}));
  // A component without an Update of its own is not started again when its
  // object hides and shows.
  g->SetActive(false);
  g->SetActive(true);
  Events().clear();
  e.Frame(0.016);
  EXPECT_EQ(Events(), (std::vector<std::string>{"spawner:Update", "late:Update"}));
  // A component added to a hidden object starts when the object is shown.
  GameObject* hidden = e.CreateObject("hidden");
  hidden->SetActive(false);
  hidden->AddComponent<Recorder>()->label = "h";
  EXPECT_EQ(UpdatedInOneFrame(e), (std::vector<std::string>{"spawner", "late"}));
  Events().clear();
  hidden->SetActive(true);
  e.Frame(0.016);
  EXPECT_EQ(Events(), (std::vector<std::string>{"h:Awake", "h:OnEnable", "h:Start", "spawner:Update", "late:Update",
                                                "h:Update"}));
}

TEST(FrameLoopTest, TypedLookupSeesComponentsAddedLaterBaseTypesAndCopies) {
  Events().clear();
  Engine e;
  GameObject* g = e.CreateObject("g");
  EXPECT_EQ(g->GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(g->GetComponent<Recorder>(), nullptr) << "asked twice";
  auto* s = g->AddComponent<StartOnly>();
  EXPECT_EQ(g->GetComponent<Recorder>(), nullptr);
  auto* special = g->AddComponent<Special>();
  EXPECT_EQ(g->GetComponent<Recorder>(), special) << "a derived type answers for its base";
  EXPECT_EQ(g->GetComponent<Special>(), special);
  EXPECT_EQ(g->GetComponent<StartOnly>(), s);
  EXPECT_EQ(g->GetComponent<Component>(), s) << "the first of the base type";
  auto* plain = g->AddComponent<Recorder>();
  EXPECT_EQ(g->GetComponent<Recorder>(), special) << "still the first in order";
  EXPECT_NE(plain, nullptr);
  GameObject* copy = e.Instantiate(*g);
  ASSERT_NE(copy->GetComponent<Special>(), nullptr);
  EXPECT_NE(copy->GetComponent<Special>(), special) << "a copy answers with its own component";
  EXPECT_EQ(copy->GetComponent<Special>()->gameObject(), copy);
}

}  // namespace
}  // namespace hf::engine
