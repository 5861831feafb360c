// The show, hide and animate helpers: immediate and delayed actions on the
// game clock, named animations, and the configuration check of the screens.
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"
#include "ui/screen_utilities.hpp"

namespace hf {
namespace {

// Three items, each with an animation, are the targets, and the components under test sit on a
// separate holder. Hiding items therefore does not switch off the component that is acting on
// them. The engine is driven by hand through Advance, so delays are exact and need no real
// waiting.
class ScreenUtilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is shared between tests, and a message left by an earlier one could satisfy the log
    // check of the configuration test.
    log::Clear();
    engine = std::make_unique<engine::Engine>();
    holder = engine->CreateObject("Holder");
    for (int i = 0; i < 3; ++i) {
      engine::GameObject* o = engine->CreateObject("item" + std::to_string(i));
      o->AddComponent<engine::Animation>();
      items.push_back(o);
    }
  }
  void TearDown() override {
    engine->Shutdown();
    // The raw pointers in holder and items belong to this engine and must not be used after it
    // goes.
    engine.reset();
  }
  // Reads each item's own flag in index order, so a result such as {true, false, false} names item
  // 0 as the one shown.
  std::vector<bool> Shown() const {
    std::vector<bool> v;
    for (engine::GameObject* o : items) v.push_back(o->activeSelf());
    return v;
  }
  void SetAll(bool on) {
    for (engine::GameObject* o : items) o->SetActive(on);
  }
  std::vector<ObjRef> Refs() const { return {items.begin(), items.end()}; }

  std::unique_ptr<engine::Engine> engine;
  engine::GameObject* holder = nullptr;
  std::vector<engine::GameObject*> items;
};

TEST_F(ScreenUtilitiesTest, ImmediateActionsShowAndHideWhatTheyHold) {
  auto* act = holder->AddComponent<GOActivation>();
  // One component holds both a single target and a list. With item 0 in go and items 1 and 2 in
  // gos, a result tells which of the two an action used.
  act->go = items[0];
  act->gos = {items[1], items[2]};
  auto* showMany = holder->AddComponent<GoActiveCoklu>();
  showMany->gos = {items[0], items[2]};
  auto* showOne = holder->AddComponent<GoActiveTek>();
  showOne->go = items[1];
  auto* hideOne = holder->AddComponent<GoDeactiveTek>();
  hideOne->go = items[2];

  struct Case {
    engine::Component* component;
    const char* action;
    bool startShown;
    std::vector<bool> after;
  };
  // Each case starts from the opposite of what its action does, so items it does not hold keep the
  // start value. DeactiveTek, for example, starts with all shown and ends with {false, true,
  // true}.
  const Case cases[] = {
      {act, "ActiveTek", false, {true, false, false}},
      {act, "DeactiveTek", true, {false, true, true}},
      {act, "ActiveCoklu", false, {false, true, true}},
      {act, "DeactiveCoklu", true, {true, false, false}},
      {showMany, "click", false, {true, false, true}},
      {showOne, "click", false, {false, true, false}},
      {hideOne, "click", true, {true, true, false}},
  };
  for (const Case& c : cases) {
    SetAll(c.startShown);
    // Actions are run by name, the way a button reaches them, so a name that is not registered
    // fails here.
    ASSERT_TRUE(c.component->RunOperation(c.action)) << c.action;
    EXPECT_EQ(Shown(), c.after) << c.component->TypeName() << "." << c.action;
  }
}

TEST_F(ScreenUtilitiesTest, DelayedActionsWaitHalfASecondOfGameTime) {
  auto* act = holder->AddComponent<GOActivation>();
  act->go = items[0];
  // Here the list holds all three items, item 0 included, so a Tek action that wrongly used the
  // list would change items 1 and 2 as well.
  act->gos = Refs();
  struct Case {
    const char* action;
    bool startShown;
    std::vector<bool> after;
  };
  const Case cases[] = {
      {"ActiveTek05", false, {true, false, false}},
      {"DeactiveTek05", true, {false, true, true}},
      {"DeactiveCoklu05", true, {false, false, false}},
  };
  for (const Case& c : cases) {
    SetAll(c.startShown);
    act->RunOperation(c.action);
    // 0.4 s is short of the half second and 0.4 + 0.2 = 0.6 s is past it. Both checks are needed:
    // the first catches an action that runs at once, the second one that does not run.
    engine->Advance(0.4);
    EXPECT_EQ(Shown(), std::vector<bool>(3, c.startShown)) << c.action << ": too early";
    engine->Advance(0.2);
    EXPECT_EQ(Shown(), c.after) << c.action;
  }
}

TEST_F(ScreenUtilitiesTest, HideLaterThenShowNowShowsThenHidesAll) {
  auto* act = holder->AddComponent<GOActivation>();
  act->gos = Refs();
  SetAll(false);
  // The hide is queued first and showing does not cancel it. At 0.45 s everything is still
  // visible; at 0.55 s the queued hide has run and wins.
  act->DeactiveCoklu05();
  act->ActiveCoklu();
  EXPECT_EQ(Shown(), std::vector<bool>(3, true));
  engine->Advance(0.45);
  EXPECT_EQ(Shown(), std::vector<bool>(3, true));
  engine->Advance(0.1);
  EXPECT_EQ(Shown(), std::vector<bool>(3, false));
}

TEST_F(ScreenUtilitiesTest, APausedClockHoldsTheDelayedActions) {
  auto* act = holder->AddComponent<GOActivation>();
  act->gos = Refs();
  auto* anim = holder->AddComponent<AnimController>();
  anim->gos = Refs();
  anim->anims = {"pop", "pop", "pop"};
  // Both delayed actions are queued before the clock stops, so the test covers waits already under
  // way.
  act->DeactiveCoklu05();
  anim->AnimCoklu05();
  engine->SetTimeScale(0);
  // At time scale 0 these three seconds add no game time, so the half second is still owed in full
  // when the clock resumes and 0.6 s then completes it.
  engine->Advance(3);
  EXPECT_EQ(Shown(), std::vector<bool>(3, true)) << "the game clock stands still";
  EXPECT_EQ(items[0]->GetComponent<engine::Animation>()->playCount, 0);
  engine->SetTimeScale(1);
  engine->Advance(0.6);
  EXPECT_EQ(Shown(), std::vector<bool>(3, false));
  EXPECT_EQ(items[0]->GetComponent<engine::Animation>()->current, "pop");
}

TEST_F(ScreenUtilitiesTest, AnimationsPlayByNameOnTheirObjects) {
  auto* anim = holder->AddComponent<AnimController>();
  anim->go = items[0];
  anim->anim = "shake";
  anim->gos = {items[1], items[2]};
  anim->anims = {"grow", "fade"};
  // Looks the animation up by item index; current is the last name played and playCount tells a
  // replay of the same name from no play at all.
  auto playing = [&](int i) { return items[static_cast<size_t>(i)]->GetComponent<engine::Animation>(); };

  anim->AnimTek();
  EXPECT_EQ(playing(0)->current, "shake");
  EXPECT_EQ(playing(1)->playCount, 0);

  // Names belong to objects by position: "grow" goes to item 1 and "fade" to item 2.
  anim->AnimCoklu();
  EXPECT_EQ(playing(1)->current, "grow");
  EXPECT_EQ(playing(2)->current, "fade");
  EXPECT_EQ(playing(0)->playCount, 1) << "AnimCoklu leaves `go` alone";

  anim->AnimCoklu05();
  // The replay uses the same names, so only playCount can show it: still 1 at 0.45 s and 2 at 0.55
  // s.
  engine->Advance(0.45);
  EXPECT_EQ(playing(1)->playCount, 1);
  engine->Advance(0.1);
  EXPECT_EQ(playing(1)->playCount, 2);
  EXPECT_EQ(playing(2)->playCount, 2);
}

TEST_F(ScreenUtilitiesTest, AnimCokluWithNoObjectsDoesNothing) {
  auto* anim = holder->AddComponent<AnimController>();
  // The single target is set on purpose, to show that the list actions do not fall back on it when
  // the list is empty.
  anim->go = items[0];
  anim->anim = "shake";
  anim->AnimCoklu();
  anim->AnimCoklu05();
  engine->Advance(1);
  for (engine::GameObject* o : items) EXPECT_EQ(o->GetComponent<engine::Animation>()->playCount, 0) << o->name;
  EXPECT_FALSE(anim->CheckConfiguration());
}

TEST_F(ScreenUtilitiesTest, TooFewAnimationNamesAreAConfigurationError) {
  engine::GameObject* panel = engine->CreateObject("Panel");
  engine::GameObject* hidden = engine->CreateObject("Hidden", panel);
  auto* bad = hidden->AddComponent<AnimController>();
  bad->gos = Refs();
  // Three objects with one name is a fault. The good controller below has one object and two
  // names, and a spare name is not reported.
  bad->anims = {"grow"};
  auto* good = panel->AddComponent<AnimController>();
  good->gos = {items[0]};
  good->anims = {"grow", "spare"};
  // Hidden before the check, so the search has to go through inactive children to find the fault.
  hidden->SetActive(false);

  const std::vector<std::string> faults = ReportConfigurationErrors(*panel);
  // The fault carries the object's path and both counts, enough to find it in a scene, and the
  // same path is logged as an error.
  ASSERT_EQ(faults.size(), 1u) << "a hidden part of the screen is checked too";
  EXPECT_NE(faults[0].find("Panel/Hidden"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find("3 objects"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find("1 animation name"), std::string::npos) << faults[0];
  EXPECT_TRUE(log::Contains(log::Level::Error, "Panel/Hidden"));

  // Played anyway, it animates only the objects that have a name.
  bad->AnimCoklu();
  EXPECT_EQ(items[0]->GetComponent<engine::Animation>()->current, "grow");
  EXPECT_EQ(items[1]->GetComponent<engine::Animation>()->playCount, 0);
}

TEST_F(ScreenUtilitiesTest, CopiesFromATemplateAnswerToTheSameActions) {
  engine::GameObject* templ = engine->CreateObject("Template");
  auto* act = templ->AddComponent<GOActivation>();
  act->gos = Refs();
  auto* anim = templ->AddComponent<AnimController>();
  anim->go = items[0];
  anim->anim = "spin";
  // The copy acts on the same items as the template, because those lie outside the copied object.
  // If its fields had not been copied, the actions below would find no targets.
  engine::GameObject* copy = engine->Instantiate(*templ);
  ASSERT_NE(copy->GetComponent<GOActivation>(), nullptr);
  ASSERT_TRUE(copy->GetComponent<GOActivation>()->RunOperation("DeactiveCoklu"));
  EXPECT_EQ(Shown(), std::vector<bool>(3, false));
  ASSERT_TRUE(copy->GetComponent<AnimController>()->RunOperation("AnimTek"));
  EXPECT_EQ(items[0]->GetComponent<engine::Animation>()->current, "spin");
}

}  // namespace
}  // namespace hf
