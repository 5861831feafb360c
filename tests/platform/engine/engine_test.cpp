#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"
#include "test_components.hpp"

namespace hf::engine {
namespace {
using testing::Events;
using testing::Recorder;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Events().clear();
    log::Clear();
  }
  Engine e;
};

// A component that records the frame phase it is called in.
class PhaseProbe : public ComponentOf<PhaseProbe> {
 public:
  HF_COMPONENT_NAME(PhaseProbe)
  PhaseProbe() {
    Operation("Deferred", [] { Events().push_back("invoke"); });
  }
  void Update() override { Events().push_back("update"); }
};

Routine RecordAfterWait(double s, std::string what) {
  co_await Wait{s};
  Events().push_back(what);
}

// The current engine is the one made last that is still there; with none,
// asking for one is an error, never an engine made on the quiet (it would run
// no frames, and what reached it would be lost).
TEST(CurrentEngine, IsTheNewestLiveOneAndWithoutOneItIsAnError) {
  EXPECT_THROW(Engine::Current(), std::logic_error);
  EXPECT_FALSE(Engine::HasCurrent());
  {
    Engine outer;
    EXPECT_EQ(&Engine::Current(), &outer);
    {
      Engine inner;
      EXPECT_EQ(&Engine::Current(), &inner);
    }
    EXPECT_EQ(&Engine::Current(), &outer);
  }
  try {
    Engine::Current();
    ADD_FAILURE() << "an engine was made on the quiet";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("no engine"), std::string::npos) << e.what();
  }
}

TEST_F(EngineTest, FrameRunsQueueThenInvokesThenRoutinesThenUpdateThenDestroy) {
  GameObject* g = e.CreateObject("probe");
  auto* p = g->AddComponent<PhaseProbe>();
  GameObject* victim = e.CreateObject("victim");
  auto* r = victim->AddComponent<Recorder>();
  r->label = "v";
  e.Frame(0.1);  // Start and first Update happen here
  Events().clear();

  p->Invoke("Deferred", 0.05);
  p->StartRoutine(RecordAfterWait(0.05, "routine"));
  e.Queue().Post([] { Events().push_back("queue"); });
  e.Queue().Post([this, victim] { e.Destroy(victim); });
  e.Frame(0.1);

  // A marked object gets no more updates; its hooks run once the frame's updates are done.
  std::vector<std::string> want = {"queue", "invoke", "routine", "update", "v:OnDisable", "v:OnDestroy"};
  EXPECT_EQ(Events(), want);
  EXPECT_EQ(e.Find("victim"), nullptr);
}

TEST_F(EngineTest, LifecycleHooksInOrderAndStartBeforeFirstUpdate) {
  GameObject* g = e.CreateObject("g");
  g->SetActive(false);
  auto* r = g->AddComponent<Recorder>();
  EXPECT_TRUE(Events().empty()) << "an inactive object wakes nothing";
  g->SetActive(true);
  e.Frame(0.016);
  e.Frame(0.016);
  r->SetEnabled(false);
  e.Frame(0.016);
  std::vector<std::string> want = {"r:Awake", "r:OnEnable", "r:Start", "r:Update", "r:Update", "r:OnDisable"};
  EXPECT_EQ(Events(), want);
}

TEST_F(EngineTest, DeactivatingAParentDisablesChildrenAndReactivatingEnablesThem) {
  GameObject* parent = e.CreateObject("parent");
  GameObject* child = e.CreateObject("child", parent);
  GameObject* hiddenChild = e.CreateObject("hidden", parent);
  hiddenChild->SetActive(false);
  child->AddComponent<Recorder>()->label = "c";
  hiddenChild->AddComponent<Recorder>()->label = "h";
  Events().clear();
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  parent->SetActive(true);
  std::vector<std::string> want = {"c:OnDisable", "c:OnEnable"};
  EXPECT_EQ(Events(), want) << "a child hidden on its own is not touched";
  EXPECT_FALSE(hiddenChild->activeInHierarchy());
}

// A deferred call runs in the frame whose clock reaches its time, not later:
// with frames of 0.25 s, a call due in 0.5 s runs in the second frame.
TEST_F(EngineTest, DeferredCallDueExactlyNowRunsInThisFrame) {
  auto* r = e.CreateObject("g")->AddComponent<Recorder>();
  e.Frame(0.25);
  Events().clear();
  r->Invoke("Ping", 0.5);
  r->Invoke("Pong", 0.0);
  e.Frame(0.25);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "r:Pong"), 1) << "due at once: the next frame";
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "r:Ping"), 0) << "0.25 s of 0.5";
  e.Frame(0.25);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "r:Ping"), 1) << "due exactly now";
  EXPECT_FALSE(r->IsInvoking("Ping"));
}

TEST_F(EngineTest, TheBackKeyGoesToTheHandlerAndQuitsWithoutOne) {
  int asked = 0;
  bool handles = true;
  e.SetBackHandler([&] {
    ++asked;
    return handles;
  });
  e.Back();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(e.QuitRequested()) << "the handler took it";
  handles = false;
  e.Back();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(e.QuitRequested()) << "a handler that declines lets the game quit";
  Engine other;
  other.Back();
  EXPECT_TRUE(other.QuitRequested()) << "no handler: the back key quits";
}

TEST_F(EngineTest, DeferredCallCancelledByNameLeavesTheOthers) {
  auto* r = e.CreateObject("g")->AddComponent<Recorder>();
  r->Invoke("Ping", 1.0);
  r->Invoke("Pong", 1.0);
  r->Invoke("Ping", 2.0);
  EXPECT_TRUE(r->IsInvoking("Ping"));
  r->CancelInvoke("Ping");
  EXPECT_FALSE(r->IsInvoking("Ping"));
  Events().clear();
  e.Advance(3.0);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "r:Ping"), 0);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "r:Pong"), 1);
}

TEST_F(EngineTest, CancelInvokeWithoutNameDropsEverythingOfThatComponentOnly) {
  auto* a = e.CreateObject("a")->AddComponent<Recorder>();
  auto* b = e.CreateObject("b")->AddComponent<Recorder>();
  a->label = "a";
  b->label = "b";
  a->Invoke("Ping", 0.5);
  a->Invoke("Pong", 0.5);
  b->Invoke("Ping", 0.5);
  a->CancelInvoke();
  Events().clear();
  e.Advance(1.0);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "a:Ping"), 0);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "a:Pong"), 0);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "b:Ping"), 1);
}

TEST_F(EngineTest, DeferredCallRunsAtItsTimeNotBefore) {
  auto* r = e.CreateObject("g")->AddComponent<Recorder>();
  r->Invoke("Ping", 1.0);
  Events().clear();
  e.Advance(0.95);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "r:Ping"), 0);
  e.Advance(0.1);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "r:Ping"), 1);
}

TEST_F(EngineTest, InvokeOfUnknownOperationIsLoggedAndIgnored) {
  auto* r = e.CreateObject("g")->AddComponent<Recorder>();
  r->Invoke("Nope", 0.1);
  EXPECT_FALSE(r->IsInvoking("Nope"));
  EXPECT_TRUE(log::Contains(log::Level::Warning, "Nope"));
}

TEST_F(EngineTest, TimeScaleZeroFreezesDeferredCalls) {
  auto* r = e.CreateObject("g")->AddComponent<Recorder>();
  r->Invoke("Ping", 0.5);
  e.SetTimeScale(0);
  Events().clear();
  e.Advance(5.0);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "r:Ping"), 0);
  EXPECT_DOUBLE_EQ(e.time().deltaTime, 0.0);
  EXPECT_GT(e.time().unscaledDeltaTime, 0.0);
  e.SetTimeScale(1);
  e.Advance(0.6);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "r:Ping"), 1);
}

TEST_F(EngineTest, DestroyWaitsForTheEndOfTheFrameAndTakesChildren) {
  GameObject* parent = e.CreateObject("parent");
  GameObject* child = e.CreateObject("child", parent);
  parent->AddComponent<Recorder>()->label = "p";
  child->AddComponent<Recorder>()->label = "c";
  Ref<GameObject> childRef(child);
  e.Frame(0.016);
  Events().clear();
  e.Destroy(parent);
  EXPECT_TRUE(parent->IsDestroyed());  // marked: no longer found
  EXPECT_EQ(e.Find("child"), nullptr);
  EXPECT_TRUE(Events().empty()) << "hooks run at the end of the frame";
  e.Frame(0.016);
  std::vector<std::string> want = {"p:OnDisable", "c:OnDisable", "p:OnDestroy", "c:OnDestroy"};
  EXPECT_EQ(Events(), want);
  EXPECT_FALSE(childRef);
  EXPECT_EQ(e.ObjectCount(), 0u);
}

TEST_F(EngineTest, InstantiateCopiesTheTreeAndItsComponents) {
  GameObject* templ = e.CreateObject("Tile");
  templ->tag = "TileTag";
  templ->rect.sizeDelta = {120, 140};
  auto* label = e.CreateObject("Label", templ);
  label->AddComponent<Text>()->text = "A";
  templ->AddComponent<Recorder>()->label = "t";
  templ->SetActive(false);
  GameObject* row = e.CreateObject("Row");
  Events().clear();

  GameObject* copy = e.Instantiate(*templ, row);
  EXPECT_TRUE(Events().empty()) << "an inactive copy does not wake";
  copy->SetActive(true);
  EXPECT_EQ(Events(), (std::vector<std::string>{"t:Awake", "t:OnEnable"}));
  EXPECT_EQ(copy->parent(), row);
  EXPECT_EQ(copy->tag, "TileTag");
  EXPECT_EQ(copy->rect.sizeDelta, (Vec2{120, 140}));
  ASSERT_NE(copy->Find("Label"), nullptr);
  Text* copiedText = copy->Find("Label")->GetComponent<Text>();
  ASSERT_NE(copiedText, nullptr);
  copiedText->text = "B";
  EXPECT_EQ(label->GetComponent<Text>()->text, "A") << "the copy owns its own elements";
  // The copied component's operations act on the copy.
  auto* rec = copy->GetComponent<Recorder>();
  rec->label = "copy";
  rec->Invoke("Ping", 0);
  e.Frame(0.016);
  EXPECT_NE(std::find(Events().begin(), Events().end(), "copy:Ping"), Events().end());

  e.Destroy(copy);
  e.Frame(0.016);
  EXPECT_EQ(row->children().size(), 0u);
  EXPECT_NE(e.FindIncludingInactive("Tile"), nullptr) << "the template stays";
}

TEST_F(EngineTest, ButtonListenersAreNotCopiedFromTemplates) {
  GameObject* templ = e.CreateObject("Btn");
  int clicks = 0;
  templ->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  GameObject* copy = e.Instantiate(*templ);
  EXPECT_TRUE(copy->GetComponent<Button>()->Press());
  EXPECT_EQ(clicks, 0);
}

TEST_F(EngineTest, SceneLoadKeepsOnlySurvivingObjects) {
  e.RegisterScene("A", [](Engine& en) { en.CreateObject("fromA"); });
  e.RegisterScene("B", [](Engine& en) { en.CreateObject("fromB"); });
  e.LoadScene("A");
  e.Frame(0.016);
  GameObject* keeper = e.CreateObject("keeper");
  e.CreateObject("child", keeper);
  e.DontDestroyOnLoad(keeper);
  keeper->AddComponent<Recorder>()->label = "k";
  ASSERT_NE(e.Find("fromA"), nullptr);
  e.LoadScene("B");
  EXPECT_NE(e.Find("fromA"), nullptr) << "the load waits for the end of the frame";
  e.Frame(0.016);
  EXPECT_EQ(e.Find("fromA"), nullptr);
  EXPECT_NE(e.Find("fromB"), nullptr);
  EXPECT_NE(e.Find("keeper"), nullptr);
  EXPECT_NE(e.Find("keeper/child"), nullptr);
  EXPECT_EQ(e.ActiveScene(), "B");
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "k:OnDestroy"), 0);
}

TEST_F(EngineTest, UnknownSceneIsAnErrorAndNothingIsDestroyed) {
  e.CreateObject("stays");
  e.LoadScene("Nowhere");
  e.Frame(0.016);
  EXPECT_NE(e.Find("stays"), nullptr);
  EXPECT_TRUE(log::Contains(log::Level::Error, "Nowhere"));
}

TEST_F(EngineTest, WorkPostedFromAnotherThreadRunsOnTheFrameThread) {
  std::thread::id ranOn;
  std::thread worker([&] { e.Queue().Post([&] { ranOn = std::this_thread::get_id(); }); });
  worker.join();
  EXPECT_EQ(ranOn, std::thread::id()) << "posting never runs the task inline";
  e.Frame(0.016);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(e.IsFrameThread());
}

TEST_F(EngineTest, DrawingOrderAndSiblingMoves) {
  GameObject* row = e.CreateObject("row");
  GameObject* a = e.CreateObject("a", row);
  GameObject* b = e.CreateObject("b", row);
  GameObject* c = e.CreateObject("c", row);
  EXPECT_EQ(row->children(), (std::vector<GameObject*>{a, b, c}));
  a->SetAsLastSibling();
  EXPECT_EQ(row->children(), (std::vector<GameObject*>{b, c, a}));
  c->SetAsFirstSibling();
  EXPECT_EQ(row->children(), (std::vector<GameObject*>{c, b, a}));
  EXPECT_EQ(b->GetSiblingIndex(), 1);
  GameObject* other = e.CreateObject("other");
  b->SetParent(other);
  EXPECT_EQ(row->children(), (std::vector<GameObject*>{c, a}));
  EXPECT_EQ(other->children(), (std::vector<GameObject*>{b}));
  row->SetParent(c);  // would make a cycle
  EXPECT_EQ(row->parent(), nullptr);
}

TEST_F(EngineTest, FindByNamePathTagAndType) {
  GameObject* panel = e.CreateObject("Panel");
  GameObject* field = e.CreateObject("field", panel);
  GameObject* other = e.CreateObject("Other");
  GameObject* otherField = e.CreateObject("field", other);
  field->tag = "ClosePanel";
  otherField->tag = "ClosePanel";
  other->AddComponent<Text>();
  EXPECT_EQ(e.Find("Other/field"), otherField);
  EXPECT_EQ(e.Find("Panel/field"), field);
  EXPECT_EQ(e.FindGameObjectsWithTag("ClosePanel").size(), 2u);
  other->SetActive(false);
  EXPECT_EQ(e.Find("Other/field"), nullptr);
  EXPECT_EQ(e.FindIncludingInactive("Other/field"), otherField);
  EXPECT_EQ(e.FindGameObjectsWithTag("ClosePanel").size(), 1u);
  EXPECT_EQ(e.FindObjectOfType<Text>(), nullptr);
  EXPECT_NE(e.FindObjectOfType<Text>(true), nullptr);
}

TEST_F(EngineTest, RandomRangesAndSeed) {
  e.Seed(7);
  std::vector<int> first;
  for (int i = 0; i < 50; ++i) first.push_back(e.RandomRange(0, 4));
  e.Seed(7);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(e.RandomRange(0, 4), first[i]);
  bool sawTop = false;
  for (int i = 0; i < 2000; ++i) {
    int v = e.RandomRange(0, 4);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 4) << "the upper bound of an integer range is excluded";
    float f = e.RandomRange(1.0f, 2.0f);
    ASSERT_GE(f, 1.0f);
    ASSERT_LE(f, 2.0f);
    sawTop |= v == 3;
  }
  EXPECT_TRUE(sawTop);
  EXPECT_EQ(e.RandomRange(5, 5), 5);
}

TEST_F(EngineTest, TextResourcesByNameStayInsideTheirFolders) {
  auto dir = std::filesystem::temp_directory_path() / ("hf-res-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "sub");
  { std::ofstream(dir / "7.json") << "{\"data\": []}"; }
  { std::ofstream(dir / "sub" / "secret.txt") << "x"; }
  e.SetResourceFolders({dir});
  ASSERT_TRUE(e.LoadTextResource("7").has_value());
  EXPECT_EQ(*e.LoadTextResource("7"), "{\"data\": []}");
  EXPECT_FALSE(e.LoadTextResource("8").has_value());
  EXPECT_FALSE(e.LoadTextResource("../etc/passwd").has_value());
  EXPECT_FALSE(e.LoadTextResource("/etc/passwd").has_value());
  std::filesystem::remove_all(dir);
}

TEST_F(EngineTest, FocusChangesReachActiveComponents) {
  e.CreateObject("on")->AddComponent<Recorder>()->label = "on";
  GameObject* off = e.CreateObject("off");
  off->AddComponent<Recorder>()->label = "off";
  off->SetActive(false);
  Events().clear();
  e.SetFocus(false);
  e.SetFocus(true);
  EXPECT_EQ(Events(), (std::vector<std::string>{"on:Blur", "on:Focus"}));
}

TEST_F(EngineTest, LogKeepsThreeLevelsForTests) {
  log::Info("plain note");
  log::Warning("careful");
  log::Error("broken");
  EXPECT_TRUE(log::Contains(log::Level::Info, "plain"));
  EXPECT_TRUE(log::Contains(log::Level::Warning, "careful"));
  EXPECT_TRUE(log::Contains(log::Level::Error, "broken"));
  EXPECT_FALSE(log::Contains(log::Level::Error, "careful"));
}

TEST_F(EngineTest, OpenUrlIsRecordedWithoutAnOpener) {
  e.OpenURL("https://example.invalid/;rm -rf /");
  ASSERT_EQ(e.OpenedUrls().size(), 1u);
  EXPECT_EQ(e.OpenedUrls()[0], "https://example.invalid/;rm -rf /");
}

}  // namespace
}  // namespace hf::engine
