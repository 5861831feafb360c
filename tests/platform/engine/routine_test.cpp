#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "test_components.hpp"

namespace hf::engine {
namespace {
using testing::Events;

class Host : public ComponentOf<Host> {
 public:
  HF_COMPONENT_NAME(Host)
  Routine Steps(std::string name, double every, int count) {
    for (int i = 0; i < count; ++i) {
      co_await Wait{every};
      Events().push_back(name + std::to_string(i));
    }
  }
  Routine Frames(int count) {
    for (int i = 0; i < count; ++i) {
      co_await NextFrame{};
      Events().push_back("frame" + std::to_string(engine().time().frameCount));
    }
  }
  // Stops every routine of this component from inside one of them.
  Routine StopperAfter(double s) {
    co_await Wait{s};
    Events().push_back("stopping");
    StopAllRoutines();
    Events().push_back("after-stop");  // the running routine finishes its step
    co_await Wait{1};
    Events().push_back("never");
  }
  Routine Immediate() {
    Events().push_back("ran-at-start");
    co_return;
  }
};

class RoutineTest : public ::testing::Test {
 protected:
  void SetUp() override { Events().clear(); }
  Engine e;
  Host* host = e.CreateObject("host")->AddComponent<Host>();
};

TEST_F(RoutineTest, RunsAtOnceUntilItsFirstWait) {
  host->StartRoutine(host->Immediate());
  EXPECT_EQ(Events(), (std::vector<std::string>{"ran-at-start"}));
  EXPECT_EQ(host->RunningRoutines(), 0);
}

TEST_F(RoutineTest, WaitsFollowGameSeconds) {
  host->StartRoutine(host->Steps("s", 1.0, 3));
  e.Advance(0.99);
  EXPECT_TRUE(Events().empty());
  e.Advance(0.02);
  EXPECT_EQ(Events(), (std::vector<std::string>{"s0"}));
  e.Advance(2.0);
  EXPECT_EQ(Events(), (std::vector<std::string>{"s0", "s1", "s2"}));
  EXPECT_EQ(host->RunningRoutines(), 0);
}

TEST_F(RoutineTest, NextFrameResumesOnceAFrame) {
  e.Frame(0.016);
  int64_t f = e.time().frameCount;
  host->StartRoutine(host->Frames(3));
  e.Frame(0.016);
  e.Frame(0.016);
  e.Frame(0.016);
  EXPECT_EQ(Events(), (std::vector<std::string>{"frame" + std::to_string(f + 1), "frame" + std::to_string(f + 2),
                                                "frame" + std::to_string(f + 3)}));
}

TEST_F(RoutineTest, StoppedWhileWaitingNeverResumes) {
  RoutineId a = host->StartRoutine(host->Steps("a", 1.0, 2));
  host->StartRoutine(host->Steps("b", 1.0, 2));
  e.Advance(0.5);
  host->StopRoutine(a);
  e.Advance(3.0);
  EXPECT_EQ(Events(), (std::vector<std::string>{"b0", "b1"}));
}

TEST_F(RoutineTest, StopAllFromInsideARoutineStopsEveryOneOfThatComponent) {
  Host* other = e.CreateObject("other")->AddComponent<Host>();
  host->StartRoutine(host->Steps("mine", 0.3, 10));
  host->StartRoutine(host->StopperAfter(0.5));
  other->StartRoutine(other->Steps("theirs", 1.0, 1));
  e.Advance(3.0);
  EXPECT_EQ(Events(), (std::vector<std::string>{"mine0", "stopping", "after-stop", "theirs0"}));
  EXPECT_EQ(host->RunningRoutines(), 0);
}

TEST_F(RoutineTest, WaitsStandStillAtTimeScaleZero) {
  host->StartRoutine(host->Steps("w", 0.5, 1));
  e.SetTimeScale(0);
  e.Advance(10.0);
  EXPECT_TRUE(Events().empty());
  e.SetTimeScale(1);
  e.Advance(0.51);
  EXPECT_EQ(Events(), (std::vector<std::string>{"w0"}));
}

TEST_F(RoutineTest, DeactivationAndDestructionEndRoutines) {
  host->StartRoutine(host->Steps("x", 0.5, 5));
  host->gameObject()->SetActive(false);
  e.Advance(2.0);
  EXPECT_TRUE(Events().empty());
  host->gameObject()->SetActive(true);
  Host* doomed = e.CreateObject("doomed")->AddComponent<Host>();
  doomed->StartRoutine(doomed->Steps("d", 0.5, 5));
  e.Destroy(doomed->gameObject());
  e.Advance(2.0);
  EXPECT_TRUE(Events().empty());
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsRefused) {
  host->gameObject()->SetActive(false);
  EXPECT_EQ(host->StartRoutine(host->Steps("z", 0.1, 1)), 0u);
  host->gameObject()->SetActive(true);
  e.Advance(1.0);
  EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace hf::engine
