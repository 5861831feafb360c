#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

#include "platform/engine/automation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/ui.hpp"

namespace hf::engine {
namespace {

class Counter : public ComponentOf<Counter> {
 public:
  HF_COMPONENT_NAME(Counter)
  Counter() {
    Operation("Add", [this](const Args& a) { count += a.empty() ? 1 : std::stoi(a[0]); });
  }
  int count = 0;
  std::vector<int32_t> marks{4, 5, 6};
  void Inspect(Inspector& out) const override {
    out.Field("count", count);
    out.Field("marks", marks);
    auto& nested = out.Object("inner");
    nested.Field("name", "kelime");
  }
};

class AutomationTest : public ::testing::Test {
 protected:
  AutomationTest() : run(e, out, err) {
    GameObject* panel = e.CreateObject("Panel");
    counter = panel->AddComponent<Counter>();
    GameObject* b = e.CreateObject("AddButton", panel);
    button = b->AddComponent<Button>();
    button->onClick.AddListener([this] { counter->count += 10; });
    e.CreateObject("Title", panel)->AddComponent<Text>()->text = "Merhaba <color=lime>dünya</color>";
    GameObject* hidden = e.CreateObject("Hidden", panel);
    hidden->AddComponent<Button>();
    hidden->SetActive(false);
    e.CreateObject("Name")->AddComponent<InputField>()->characterLimit = 4;
  }
  int Run(const std::string& script) {
    std::istringstream in(script);
    return run.Run(in);
  }
  Engine e;
  std::ostringstream out, err;
  Automation run;
  Counter* counter;
  Button* button;
};

TEST_F(AutomationTest, PrintsOneJsonLinePerPrintCommand) {
  EXPECT_EQ(Run("get Counter.count\nget Counter.marks[1]\nget Counter.inner.name\ntext Title\nactive Hidden\n"), 0)
      << err.str();
  EXPECT_EQ(out.str(),
            "{\"cmd\": \"get\", \"arg\": \"Counter.count\", \"value\": 0}\n"
            "{\"cmd\": \"get\", \"arg\": \"Counter.marks[1]\", \"value\": 5}\n"
            "{\"cmd\": \"get\", \"arg\": \"Counter.inner.name\", \"value\": \"kelime\"}\n"
            "{\"cmd\": \"text\", \"arg\": \"Title\", \"value\": \"Merhaba <color=lime>dünya</color>\"}\n"
            "{\"cmd\": \"active\", \"arg\": \"Hidden\", \"value\": false}\n");
}

TEST_F(AutomationTest, ClickCallTypeAndExpect) {
  EXPECT_EQ(Run("# a comment\n\nclick AddButton\ncall Counter.Add 5\ncall Counter.Add\n"
                "expect get Counter.count 16\ntype Name Ayşegül\nwait 0.5\nquit\nclick Nothing\n"),
            0)
      << err.str();
  EXPECT_EQ(counter->count, 16);
  EXPECT_EQ(e.FindIncludingInactive("Name")->GetComponent<InputField>()->text, "Ayşe") << "limit counts letters";
  EXPECT_NEAR(e.time().time, 0.5, 1e-9);
  EXPECT_TRUE(run.quitRequested());
  EXPECT_TRUE(err.str().empty());
}

struct FailCase {
  const char* script;
  const char* message;
};

class AutomationFailure : public AutomationTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(AutomationFailure, EndsWithOneLineErrorAndStatusOne) {
  EXPECT_EQ(Run(std::string("wait 0.1\n") + GetParam().script + "\nget Counter.count\n"), 1);
  std::string e = err.str();
  EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
  EXPECT_NE(e.find("{\"error\": \"line 2: "), std::string::npos) << e;
  EXPECT_NE(e.find(GetParam().message), std::string::npos) << e;
  EXPECT_NE(e.find("line 2"), std::string::npos) << e;
  EXPECT_TRUE(out.str().empty()) << "nothing after the error runs";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutomationFailure,
    ::testing::Values(FailCase{"dance now", "unknown command dance"}, FailCase{"click Missing", "no object Missing"},
                      FailCase{"click Hidden", "hidden"}, FailCase{"get Counter.nothing", "no field 'nothing'"},
                      FailCase{"get Counter.marks[7]", "no element [7]"}, FailCase{"get Nobody.x", "no component Nobody"},
                      FailCase{"expect get Counter.count 3", "expected 3, got 0"},
                      FailCase{"expect get Counter.count {bad", "not JSON"}, FailCase{"wait soon", "wait needs seconds"},
                      FailCase{"call Counter.Fly", "no operation Fly"}, FailCase{"tap Hidden", "hidden"},
                      FailCase{"until get Counter.count 0", "until needs CMD ARG VALUE SECONDS"},
                      FailCase{"until get Counter.count 0 soon", "until needs CMD ARG VALUE SECONDS"},
                      FailCase{"until get Counter.count {bad 1", "not JSON"},
                      FailCase{"until get Counter.count 3 0.25", "until: not within 0.25 s: expect get Counter.count: "
                                                                 "expected 3, got 0"},
                      // arguments an operation cannot take, bytes that are not UTF-8
                      FailCase{"call Counter.Add abc", "call Counter.Add abc: an argument is not a number"},
                      FailCase{"call Counter.Add 99999999999999999999", "a number is out of range"},
                      FailCase{"get Counter.marks[99999999999999999999999]", "no element"},
                      FailCase{"d\xff\xfe" "ance", "unknown command d\xEF\xBF\xBD\xEF\xBF\xBD" "ance"},
                      FailCase{"click N\xc3", "no object N\xEF\xBF\xBD"}));

TEST_F(AutomationTest, TextsThatAreNotUtf8ArePrintedWithReplacementCharacters) {
  e.Find("Title")->GetComponent<Text>()->text = "a\xff" "b";
  EXPECT_EQ(Run("text Title\nget Counter.inner.name\n"), 0) << err.str();
  EXPECT_EQ(out.str(),
            "{\"cmd\": \"text\", \"arg\": \"Title\", \"value\": \"a\xEF\xBF\xBD" "b\"}\n"
            "{\"cmd\": \"get\", \"arg\": \"Counter.inner.name\", \"value\": \"kelime\"}\n");
}

TEST_F(AutomationTest, DisabledButtonRefusesClickAndTap) {
  button->interactable = false;
  EXPECT_EQ(Run("click AddButton\n"), 1);
  EXPECT_NE(err.str().find("not interactable"), std::string::npos);
  EXPECT_EQ(counter->count, 0);
}

TEST_F(AutomationTest, RegisteredCommandsValuesAndNameResolvers) {
  run.RegisterValue("db", [](const std::string& a) -> Automation::Value {
    if (a == "Main/x") return {"{\"k\":1}", ""};
    return {"", "no value at " + a};
  });
  GameObject* tile = e.CreateObject("tile-7");
  int taps = 0;
  tile->AddComponent<Button>()->onClick.AddListener([&] { ++taps; });
  run.AddNameResolver([tile](std::string_view n) { return n == "charObjects[0]" ? tile : nullptr; });
  EXPECT_EQ(Run("db Main/x\nexpect db Main/x {\"k\": 1}\ntap charObjects[0]\n"), 0) << err.str();
  EXPECT_EQ(out.str(), "{\"cmd\": \"db\", \"arg\": \"Main/x\", \"value\": {\"k\":1}}\n");
  EXPECT_EQ(taps, 1);
}

// Counts the frames it has seen.
class Ticker : public ComponentOf<Ticker> {
 public:
  HF_COMPONENT_NAME(Ticker)
  void Update() override { ++frames; }
  int frames = 0;
  void Inspect(Inspector& out) const override { out.Field("frames", frames); }
};

TEST_F(AutomationTest, UntilRunsFramesUntilTheExpectationHolds) {
  auto* ticker = e.CreateObject("Clock")->AddComponent<Ticker>();
  EXPECT_EQ(Run("until get Ticker.frames 30 5\nexpect get Ticker.frames 30\n"), 0) << err.str();
  EXPECT_EQ(ticker->frames, 30);
  EXPECT_NEAR(e.time().time, 0.5, 1e-9) << "stops at the first frame where it holds";
  EXPECT_TRUE(out.str().empty()) << "prints nothing when it holds";

  // A value that cannot be read yet is waited for like one that differs.
  run.RegisterValue("late", [ticker](const std::string&) -> Automation::Value {
    if (ticker->frames < 45) return {"", "not there yet"};
    return {"true", ""};
  });
  EXPECT_EQ(Run("until late x true 1\n"), 0) << err.str();
  EXPECT_EQ(ticker->frames, 45);

  // Past the limit: one error line, after exactly that much game time.
  EXPECT_EQ(Run("until get Ticker.frames -1 0.5\n"), 1);
  EXPECT_NEAR(e.time().time, 0.75 + 0.5, 1e-9);
  EXPECT_NE(err.str().find("until: not within 0.5 s: expect get Ticker.frames: expected -1, got 75"), std::string::npos)
      << err.str();
}

TEST(FrameClockTest, TheRealClockFollowsTheWallClock) {
  Engine e;
  e.SetClock(ClockKind::Real);
  const double start = e.ClockSeconds();
  e.Advance(0.1);
  EXPECT_GE(e.ClockSeconds() - start, 0.1);
  // Frames wait for their turn: at 60 a second, 0.1 s holds no more than a
  // few frames (and at least one).
  EXPECT_GE(e.time().frameCount, 1);
  EXPECT_LE(e.time().frameCount, 8);
  EXPECT_LE(e.time().deltaTime, 0.25) << "a stall counts as one long frame at most";
}

TEST_F(AutomationTest, DragMovesASliderThroughTheValuesInBetweenOneFrameApart) {
  GameObject* g = e.CreateObject("Level");
  auto* s = g->AddComponent<Slider>();
  s->minValue = -80;
  s->maxValue = 0;
  s->SetValueWithoutNotify(-80);
  std::vector<std::pair<float, double>> seen;  // value, game time
  s->onValueChanged.AddListener([&](float v) { seen.emplace_back(v, e.time().time); });
  EXPECT_EQ(Run("drag Level -20\n"), 0) << err.str();
  ASSERT_GE(seen.size(), 2u) << "a drag passes through values, not one jump";
  EXPECT_FLOAT_EQ(seen.back().first, -20);
  EXPECT_FLOAT_EQ(s->value(), -20);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GT(seen[i].first, seen[i - 1].first);
    EXPECT_GT(seen[i].second, seen[i - 1].second) << "frames run while dragging";
  }
  // Beyond the range the knob stops at the end.
  EXPECT_EQ(Run("drag Level 40\n"), 0) << err.str();
  EXPECT_FLOAT_EQ(s->value(), 0);
}

TEST_F(AutomationTest, DragIsRefusedForHiddenLockedOrMissingSliders) {
  GameObject* g = e.CreateObject("Level");
  auto* s = g->AddComponent<Slider>();
  struct Case {
    const char* line;
    std::function<void()> arrange;
    const char* message;
  } cases[] = {
      {"drag Level", [] {}, "drag needs NAME VALUE"},
      {"drag Level loud", [] {}, "drag needs NAME VALUE"},
      {"drag Title 0.5", [] {}, "has no slider"},
      {"drag Nowhere 0.5", [] {}, "no object Nowhere"},
      {"drag Level 0.5", [this] { run.SetTapProbe([this](GameObject*) { return e.Find("Panel"); }); },
       "covered by Panel"},
      {"drag Level 0.5", [s] { s->interactable = false; }, "not interactable"},
      {"drag Level 0.5", [g] { g->SetActive(false); }, "hidden"},
  };
  for (const Case& c : cases) {
    err.str("");
    c.arrange();
    EXPECT_EQ(Run(std::string(c.line) + "\n"), 1) << c.line;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.line << ": " << err.str();
  }
  EXPECT_FLOAT_EQ(s->value(), 0) << "a refused drag moves nothing";
}

}  // namespace
}  // namespace hf::engine
