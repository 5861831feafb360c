/*
 * Checks when finished games bring up an interstitial advert and what that does to the question
 * counter, the focus flag, the invitation panel and the room's state. The fixture puts an ad
 * service of its own into the shared services; AfterGame raises the counter and lets the delayed
 * decision run, and the tests then read the overlay. An open advert has to be counted down with
 * Update before Close succeeds, and a loop has to close it before its next case, or the old
 * overlay would be taken for a new one.
 */
#include <vector>

#include "../support/game_fixture.hpp"
#include "core/screen.hpp"
#include "platform/ads/built_in_ads.hpp"

namespace hf {
namespace {

class InterstitialTest : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    ads = std::make_unique<ads::BuiltInAds>(engine->Queue());
    ads->Initialize();
    services().ads = ads.get();
    lm->invitePanel = engine->CreateObject("invitePanel");
    lm->isFocusOn = true;
  }
  void TearDown() override {
    // The shared pointer is cleared first, so the base teardown cannot reach the ad service
    // through it.
    services().ads = nullptr;
    GameFixture::TearDown();
    ads.reset();
  }
  // Runs the advert step of a finished game with `answered` more questions.
  void AfterGame(int answered) {
    lm->reklamSayaç += answered;
    lm->ShowintAd();
    // Longer than the half second ShowintAd waits, so the decision has been taken on return.
    engine->Advance(0.6);
  }
  std::unique_ptr<ads::BuiltInAds> ads;
};

TEST_F(InterstitialTest, FifteenAnsweredQuestionsBringAnAdvert) {
  AfterGame(5);
  AfterGame(5);
  EXPECT_FALSE(ads->CurrentOverlay().visible) << "ten questions are not enough";
  EXPECT_EQ(lm->reklamSayaç, 10);
  AfterGame(10);
  ASSERT_TRUE(ads->CurrentOverlay().visible);
  EXPECT_EQ(ads->CurrentOverlay().kind, ads::AdKind::Interstitial);
  // 10 + 10 = 20 is past the limit, and the counter goes to 0 without keeping the surplus of 5.
  EXPECT_EQ(lm->reklamSayaç, 0);
  EXPECT_FALSE(lm->isFocusOn) << "covering the game with an advert must not count as leaving it";
  EXPECT_TRUE(IsActive(lm->invitePanel));

  ads->Update(6.0);  // the close control enables when the countdown ends
  ASSERT_TRUE(ads->Close());
  engine->Advance(0.1);
  EXPECT_FALSE(IsActive(lm->invitePanel)) << "Complete closes the invitation";
  EXPECT_TRUE(lm->isFocusOn);
}

TEST_F(InterstitialTest, ATenAndAFiveQuestionLevelBringAnAdvertTwoFivesDoNot) {
  struct Case {
    std::vector<int> levels;  // question counts of the levels completed, in order
    bool advert;
    int32_t countAfter;
  } cases[] = {{{10, 5}, true, 0}, {{5, 10}, true, 0}, {{5, 5}, false, 10}, {{5, 5, 5}, true, 0}};
  for (const Case& c : cases) {
    // The {5, 5} case leaves 10 behind, which would bring the next case to its advert too early.
    // 10 + 5 is exactly 15, so the limit itself is enough.
    lm->reklamSayaç = 0;
    for (int n : c.levels) AfterGame(n);
    EXPECT_EQ(ads->CurrentOverlay().visible, c.advert) << c.levels.size() << " levels";
    EXPECT_EQ(lm->reklamSayaç, c.countAfter) << c.levels.size() << " levels";
    if (ads->CurrentOverlay().visible) {
      ads->Update(6.0);
      ASSERT_TRUE(ads->Close());
      engine->Advance(0.1);
    }
  }
}

TEST_F(InterstitialTest, NoAdvertReadyKeepsTheCount) {
  ads->SetEnabled(false);
  AfterGame(20);
  EXPECT_FALSE(ads->CurrentOverlay().visible);
  EXPECT_EQ(lm->reklamSayaç, 20) << "the next chance comes after the next game";
  EXPECT_TRUE(lm->isFocusOn);
}

TEST_F(InterstitialTest, TheDecisionWaitsHalfASecond) {
  lm->reklamSayaç = 15;
  lm->ShowintAd();
  // ShowintAd is called directly because AfterGame would step over the moment in question: nothing
  // at 0.45 s, the advert by 0.55 s.
  engine->Advance(0.45);
  EXPECT_FALSE(ads->CurrentOverlay().visible);
  engine->Advance(0.1);
  EXPECT_TRUE(ads->CurrentOverlay().visible);
}

TEST_F(InterstitialTest, TheRoomIsBusyWhileTheAdvertShowsAndOpenAfter) {
  StartDatabase();
  struct Case {
    int32_t level;
    int64_t during;  // the room's State while the advert shows
  };
  // At level 10 the room goes to 5 for the length of the advert and back to 0; at level 9 it stays
  // 0 throughout.
  for (const Case& c : {Case{10, 5}, Case{9, 0}}) {
    user->level = c.level;
    SignIn("u1");
    RoomData::Instance()->myRoomid = "room-u1";
    Write("Main/Rooms/room-u1/State", 0);
    AfterGame(15);
    ASSERT_TRUE(ads->CurrentOverlay().visible) << c.level;
    EXPECT_EQ(Read("Main/Rooms/room-u1/State"), db::Value(c.during)) << "level " << c.level;
    ads->Update(6.0);
    ASSERT_TRUE(ads->Close());
    engine->Advance(0.1);
    EXPECT_EQ(Read("Main/Rooms/room-u1/State"), db::Value(0)) << "level " << c.level;
  }
}

}  // namespace
}  // namespace hf
