// The built-in house-advert provider.
#include "platform/ads/built_in_ads.hpp"
#include "platform/engine/frame_queue.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace hf::ads {
namespace {

class AdsTest : public ::testing::Test {
 protected:
  AdsTest() : ads_(frames_, Options()) {}
  static BuiltInAdsOptions Options() {
    BuiltInAdsOptions o;
    o.interstitial_seconds = 5;
    o.rewarded_seconds = 15;
    return o;
  }
  void Initialized() {
    ads_.Initialize();
    frames_.Drain();
  }
  // Runs `seconds` of frames at 60 a second.
  void Run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
      frames_.Drain();
      ads_.Update(1.0 / 60);
    }
    frames_.Drain();
  }
  AdCallback Record() {
    return [this](const AdResult& r) {
      results_.push_back(r);
      threads_.push_back(std::this_thread::get_id());
    };
  }

  engine::FrameQueue frames_;
  BuiltInAds ads_;
  std::vector<AdResult> results_;
  std::vector<std::thread::id> threads_;
};

TEST_F(AdsTest, NothingIsReadyBeforeInitialising) {
  EXPECT_FALSE(ads_.IsInterstitialReady());
  EXPECT_FALSE(ads_.IsRewardedReady());
  ads_.ShowInterstitial(Record());
  frames_.Drain();
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_FALSE(results_[0].shown);
  EXPECT_FALSE(ads_.CurrentOverlay().visible);
}

TEST_F(AdsTest, InitialiseCompletesOnTheFrameThread) {
  bool ok = false;
  ads_.Initialize([&](bool r) { ok = r; });
  EXPECT_FALSE(ok) << "not before the frame thread drains its queue";
  frames_.Drain();
  EXPECT_TRUE(ok);
  EXPECT_TRUE(ads_.IsInterstitialReady());
  EXPECT_TRUE(ads_.IsRewardedReady());
}

TEST_F(AdsTest, InterstitialCountsDownThenCanBeClosed) {
  Initialized();
  ads_.ShowInterstitial(Record());
  Overlay o = ads_.CurrentOverlay();
  ASSERT_TRUE(o.visible);
  EXPECT_EQ(o.kind, AdKind::Interstitial);
  EXPECT_FALSE(o.advert.title_tr.empty());
  EXPECT_FALSE(o.advert.text_en.empty());
  EXPECT_EQ(o.countdown, 5);
  EXPECT_FALSE(o.close_enabled);
  EXPECT_FALSE(ads_.IsInterstitialReady()) << "one advert at a time";
  Run(2.5);
  EXPECT_EQ(ads_.CurrentOverlay().countdown, 3);
  EXPECT_FALSE(ads_.Close()) << "the close control is not enabled yet";
  EXPECT_TRUE(results_.empty());
  Run(2.6);
  o = ads_.CurrentOverlay();
  EXPECT_EQ(o.countdown, 0);
  EXPECT_TRUE(o.close_enabled);
  EXPECT_TRUE(results_.empty()) << "it stays until closed";
  EXPECT_TRUE(ads_.Close());
  EXPECT_FALSE(ads_.CurrentOverlay().visible);
  EXPECT_TRUE(results_.empty()) << "the completion is delivered through the frame queue";
  frames_.Drain();
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(results_[0].shown);
  EXPECT_EQ(threads_[0], std::this_thread::get_id());
  EXPECT_TRUE(ads_.IsInterstitialReady());
  EXPECT_FALSE(ads_.Close()) << "nothing left to close";
  frames_.Drain();
  EXPECT_EQ(results_.size(), 1u) << "exactly one completion per advert";
}

TEST_F(AdsTest, RewardedClosedEarlyIsNotWatchedToTheEnd) {
  Initialized();
  ads_.ShowRewarded(Record());
  EXPECT_TRUE(ads_.CurrentOverlay().close_enabled);
  Run(14);
  EXPECT_TRUE(ads_.Close());
  frames_.Drain();
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(results_[0].shown);
  EXPECT_FALSE(results_[0].watched_to_end);
}

TEST_F(AdsTest, RewardedWatchedToTheEnd) {
  Initialized();
  ads_.ShowRewarded(Record());
  Run(15.1);
  EXPECT_EQ(ads_.CurrentOverlay().countdown, 0);
  EXPECT_TRUE(ads_.Close());
  frames_.Drain();
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0].kind, AdKind::Rewarded);
  EXPECT_TRUE(results_[0].watched_to_end);
}

TEST_F(AdsTest, SecondShowWhileOneIsOnScreenShowsNothing) {
  Initialized();
  ads_.ShowInterstitial(Record());
  ads_.ShowRewarded(Record());
  frames_.Drain();
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0].kind, AdKind::Rewarded);
  EXPECT_FALSE(results_[0].shown);
  EXPECT_EQ(ads_.CurrentOverlay().kind, AdKind::Interstitial);
}

TEST_F(AdsTest, SwitchedOffNothingIsEverReadyAndShowCompletesAtOnce) {
  ads_.SetEnabled(false);
  Initialized();
  EXPECT_FALSE(ads_.IsInterstitialReady());
  EXPECT_FALSE(ads_.IsRewardedReady());
  ads_.ShowRewarded(Record());
  EXPECT_FALSE(ads_.CurrentOverlay().visible);
  frames_.Drain();
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_FALSE(results_[0].shown);
  EXPECT_FALSE(results_[0].watched_to_end);
  EXPECT_FALSE(results_[0].error.empty());
}

TEST_F(AdsTest, AdvertsTakeTurns) {
  Initialized();
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) {
    ads_.ShowRewarded(Record());
    ids.push_back(ads_.CurrentOverlay().advert.id);
    ads_.Close();
  }
  const auto all = DefaultHouseAdverts();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(ids[0], all[0].id);
  EXPECT_EQ(ids[1], all[1].id);
  EXPECT_EQ(ids[all.size() % 5], all[0].id);
}

TEST_F(AdsTest, HeldCompletionArrivesLateAndFailNextShowsNothing) {
  Initialized();
  ads_.HoldCompletions(true);
  ads_.ShowRewarded(Record());
  Run(16);
  ads_.Close();
  frames_.Drain();
  EXPECT_TRUE(results_.empty());
  EXPECT_EQ(ads_.HeldCount(), 1u);
  ads_.HoldCompletions(false);
  ads_.ReleaseHeld();
  frames_.Drain();
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(results_[0].watched_to_end);

  ads_.FailNext(AdKind::Interstitial, "no fill");
  ads_.ShowInterstitial(Record());
  EXPECT_FALSE(ads_.CurrentOverlay().visible);
  frames_.Drain();
  ASSERT_EQ(results_.size(), 2u);
  EXPECT_FALSE(results_[1].shown);
  EXPECT_EQ(results_[1].error, "no fill");
}

TEST(AdsDefaults, HouseAdvertsHaveBothLanguages) {
  for (const auto& a : DefaultHouseAdverts()) {
    EXPECT_FALSE(a.id.empty());
    EXPECT_FALSE(a.title_tr.empty());
    EXPECT_FALSE(a.text_tr.empty());
    EXPECT_FALSE(a.title_en.empty());
    EXPECT_FALSE(a.text_en.empty());
  }
}

}  // namespace
}  // namespace hf::ads
