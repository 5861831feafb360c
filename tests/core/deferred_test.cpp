// Deferred calls and operations named by member: the name is the member's,
// the call waits for the game clock, and what a component registered under
// that name is what runs.
#include <gtest/gtest.h>

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "platform/engine/engine.hpp"

namespace hf {
namespace {

class Bell : public engine::ComponentOf<Bell> {
 public:
  HF_COMPONENT_NAME(Bell)
  int rings = 0;
  int chimes = 0;
  void Ring() { ++rings; }
  void Chime() { ++chimes; }
  void RingTwice() {
    Defer<&Bell::Ring>(this, 0.25);
    Defer<&Bell::Ring>(this, 0.5);
  }
};

static_assert(MemberName<&Bell::Ring>() == "Ring");
static_assert(MemberName<&DBManager::ReadySend>() == "ReadySend");
static_assert(MemberName<&LoginManager::muzikAyar>() == "muzikAyar");

class DeferredTest : public ::testing::Test {
 protected:
  engine::Engine e;
  Bell* bell = e.CreateObject("bell")->AddComponent<Bell>();
};

TEST_F(DeferredTest, TheOperationIsNamedAfterTheMember) {
  EXPECT_EQ(OperationName<&LoginManager::SendOnline>(), "SendOnline");
  EXPECT_EQ(OperationName<&DBManager::SetOtherInfos>(), "SetOtherInfos");
  EXPECT_FALSE(bell->HasOperation("Ring"));
  Defer<&Bell::Ring>(bell, 1.0);
  // A deferred member is an operation scripts can call too.
  EXPECT_TRUE(bell->HasOperation("Ring"));
  EXPECT_TRUE(bell->IsInvoking("Ring"));
}

TEST_F(DeferredTest, ADeferredCallRunsOnTheGameClockOnce) {
  Defer<&Bell::Ring>(bell, 1.0);
  EXPECT_TRUE(IsDeferred<&Bell::Ring>(bell));
  EXPECT_FALSE(IsDeferred<&Bell::Chime>(bell));
  e.Advance(0.9);
  EXPECT_EQ(bell->rings, 0);
  e.Advance(0.2);
  EXPECT_EQ(bell->rings, 1);
  EXPECT_FALSE(IsDeferred<&Bell::Ring>(bell));
  e.Advance(2);
  EXPECT_EQ(bell->rings, 1);
}

TEST_F(DeferredTest, CancellingDropsOnlyThatMembersCalls) {
  bell->RingTwice();
  Defer<&Bell::Chime>(bell, 0.5);
  CancelDeferred<&Bell::Ring>(bell);
  e.Advance(1);
  EXPECT_EQ(bell->rings, 0);
  EXPECT_EQ(bell->chimes, 1);
}

TEST_F(DeferredTest, RepeatingCallsComeEveryPeriodUntilCancelled) {
  DeferRepeating<&Bell::Chime>(bell, 0.5, 1.0);
  e.Advance(2.6);  // at 0.5, 1.5 and 2.5
  EXPECT_EQ(bell->chimes, 3);
  CancelDeferred<&Bell::Chime>(bell);
  e.Advance(3);
  EXPECT_EQ(bell->chimes, 3);
}

TEST_F(DeferredTest, WhatTheComponentRegisteredUnderTheNameIsWhatRuns) {
  // A test or a layer above may stand in for a step: the call goes through
  // the registry, not straight to the member.
  int stoodIn = 0;
  bell->Operation("Ring", [&stoodIn] { ++stoodIn; });
  Defer<&Bell::Ring>(bell, 0.1);
  e.Advance(0.2);
  EXPECT_EQ(stoodIn, 1);
  EXPECT_EQ(bell->rings, 0);
}

}  // namespace
}  // namespace hf
