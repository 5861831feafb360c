/*
 * Checks that UserData and DBManager each hand out a single instance through a static Instance(),
 * whether the object must be created, is already in the scene or has been destroyed. The fixture
 * clears both types' static state around every test, so one test's outcome can't reach the next,
 * and owns the engine that the tests drive by hand with LoadScene and Frame. Two engine-free tests
 * follow: one for the default configuration's parallel bot lists, one for the reference resolution
 * chosen from a screen's ratio.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/db_manager.hpp"
#include "core/screen_fit.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/user_data.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

class SingletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserData::ResetForTests();
    DBManager::ResetForTests();
    // Emptied last, so tests that count messages see just their own.
    log::Clear();
  }
  void TearDown() override {
    // The engine goes before the resets, so whatever its teardown does to the static state is
    // cleared afterwards.
    e.reset();
    UserData::ResetForTests();
    DBManager::ResetForTests();
  }
  std::unique_ptr<engine::Engine> e = std::make_unique<engine::Engine>();
};

const char* kUsing = "[Singleton] Using instance already created: ";
const char* kTwo =
    "[Singleton] Something went really wrong - there should never be more than 1 singleton! Reopening the scene "
    "might fix it.";

TEST_F(SingletonTest, FirstInstanceCreatesASurvivingObjectAndLaterCallsLogNothing) {
  // An empty scene: what is still there after the load has survived it.
  e->RegisterScene("Next", [](engine::Engine&) {});
  UserData* u = UserData::Instance();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->gameObject()->name, "(singleton) UserData");
  EXPECT_TRUE(log::Captured().empty());
  e->LoadScene("Next");
  e->Frame(0.016);
  EXPECT_EQ(UserData::Instance(), u) << "survives a scene load";
  EXPECT_FALSE(u->IsDestroyed());
  EXPECT_TRUE(log::Captured().empty());
}

TEST_F(SingletonTest, OneInTheSceneIsUsedAndNamed) {
  auto* holder = e->CreateObject("PlayerHolder");
  auto* placed = holder->AddComponent<UserData>();
  EXPECT_EQ(UserData::Instance(), placed);
  EXPECT_EQ(log::Count(log::Level::Info, std::string(kUsing) + "PlayerHolder"), 1);
  // The inactive objects are searched too, so a hidden second instance would be found.
  EXPECT_EQ(e->FindIncludingInactive("(singleton) UserData"), nullptr);
}

TEST_F(SingletonTest, TwoInTheSceneLogTheErrorAndOneIsReturned) {
  auto* a = e->CreateObject("A")->AddComponent<UserData>();
  auto* b = e->CreateObject("B")->AddComponent<UserData>();
  UserData* got = UserData::Instance();
  // Either object will do; which one is found first is left open.
  EXPECT_TRUE(got == a || got == b);
  EXPECT_EQ(log::Count(log::Level::Error, kTwo), 1);
}

TEST_F(SingletonTest, AfterADestroyThatTypeIsGoneForGoodAndOthersAreNot) {
  DBManager* db = DBManager::Instance();
  ASSERT_NE(db, nullptr);
  e->Destroy(db->gameObject());
  e->Frame(0.016);
  EXPECT_TRUE(DBManager::IsQuitting());
  // Two calls and two warnings: the message is logged per call, not once per type.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(DBManager::Instance(), nullptr);
  EXPECT_EQ(log::Count(log::Level::Warning,
                       "[Singleton] Instance 'DBManager' already destroyed on application quit. Won't create again - "
                       "returning null."),
            2);
  EXPECT_EQ(e->FindIncludingInactive("(singleton) DBManager"), nullptr) << "nothing is created after quitting";
  EXPECT_NE(UserData::Instance(), nullptr) << "the quitting flag belongs to one type";
}

TEST_F(SingletonTest, FreshUserDataDefaults) {
  UserData* u = UserData::Instance();
  EXPECT_EQ(u->profilePic, 15);
  EXPECT_EQ(u->seviyeText, "Novice");
  EXPECT_EQ(u->level, 0);
  EXPECT_EQ(u->hak, 0);
  EXPECT_EQ(u->gameState, GameState::Login);
  // Pins the number, so an enumerator inserted ahead of it fails here.
  EXPECT_EQ(static_cast<int32_t>(GameState::ResDuel), 11);
  ASSERT_EQ(u->headerStrings.size(), 10u);
  EXPECT_EQ(u->headerStrings.front(), "Acemiler ");
  EXPECT_EQ(u->headerStrings.back(), "Dahiler ");
}

TEST(SpawnManagerConfigTest, PicturesAndBotRosterFitWhatTheGameIndexes) {
  const auto& c = SpawnManagerConfig::Default();
  EXPECT_GE(c.avatars.size(), 16u);
  EXPECT_EQ(c.avatars[15], "avatar/15");
  EXPECT_GE(c.botids.size(), 24u);
  EXPECT_EQ(c.botids.size(), c.botpropics.size());
  EXPECT_EQ(c.botids.size(), c.botlevels.size());
  std::set<std::string> names(c.botids.begin(), c.botids.end());
  EXPECT_EQ(names.size(), c.botids.size()) << "bot names are their identifiers";
  // Both start outside the expected range, so an empty roster fails the last two checks.
  int lo = 1000, hi = 0;
  for (size_t i = 0; i < c.botids.size(); ++i) {
    EXPECT_GE(c.botpropics[i], 0);
    EXPECT_LT(static_cast<size_t>(c.botpropics[i]), c.avatars.size());
    lo = std::min(lo, c.botlevels[i]);
    hi = std::max(hi, c.botlevels[i]);
  }
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 150);
}

TEST(ScreenFitTest, ReferenceResolutionByRatio) {
  struct Case {
    // The steps are inclusive: 2050/1000 is 2.05 and gives 1500, 2049/1000 gives 1440, as does
    // exactly 2. A height of 0 must give 1280 without a division going wrong.
    int w, h;
    float refW;
  } cases[] = {{2340, 1080, 1500}, {2050, 1000, 1500}, {2000, 1000, 1440}, {2049, 1000, 1440},
               {1920, 1080, 1280}, {1280, 720, 1280},  {100, 0, 1280}};
  for (auto c : cases) {
    EXPECT_EQ(ReferenceResolutionFor(c.w, c.h).x, c.refW) << c.w << "x" << c.h;
    EXPECT_EQ(ReferenceResolutionFor(c.w, c.h).y, 720);
  }
}

}  // namespace
}  // namespace hf
