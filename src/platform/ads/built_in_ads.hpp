#pragma once
// The built-in provider: house adverts of our own, shown as an overlay panel
// over the game. It knows nothing of the screens: it is a state machine that
// the frame loop drives (Update) and that tells an overlay what to draw
// (CurrentOverlay); the scenes bind the panel and its close control (Close).
//
// An advert shows a title and a line of text (Turkish and English), a
// countdown and a close control:
// - interstitial: the close control is enabled when the countdown ends;
// - rewarded: the close control is enabled throughout; closing before the
//   countdown ends forfeits the reward (watched_to_end = false).
// Adverts take turns in the order given. One advert at a time: while one is
// shown nothing is ready. With SetEnabled(false) (--no-ads) nothing is ever
// ready and Show completes at once as not shown.
//
// Frame thread only, except IsReady and CurrentOverlay, which any thread may
// call.
#include "platform/ads/ad_service.hpp"

#include <cstddef>
#include <mutex>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hf::engine {
class FrameQueue;
}

namespace hf::ads {

struct HouseAdvert {
  std::string id;
  std::string title_tr, text_tr;
  std::string title_en, text_en;
};

// Our own adverts for the game's modes.
std::vector<HouseAdvert> DefaultHouseAdverts();

struct BuiltInAdsOptions {
  double interstitial_seconds = 5;
  double rewarded_seconds = 15;
  std::vector<HouseAdvert> adverts = DefaultHouseAdverts();
};

// What the overlay shows now.
struct Overlay {
  bool visible = false;
  AdKind kind = AdKind::Interstitial;
  HouseAdvert advert;
  double seconds_left = 0;  // of the countdown
  int countdown = 0;        // seconds_left as shown: whole seconds, rounded up
  bool close_enabled = false;
};

class BuiltInAds final : public AdService {
 public:
  // `frames` receives the completions and must outlive this object.
  explicit BuiltInAds(engine::FrameQueue& frames, BuiltInAdsOptions options = {});
  ~BuiltInAds() override;

  void Initialize(InitCallback done = {}) override;
  bool IsReady(AdKind kind) const override;
  void Show(AdKind kind, AdCallback done) override;

  void SetEnabled(bool enabled);
  bool IsEnabled() const;

  // Runs the countdown by `seconds` of real time.
  void Update(double seconds);
  // The overlay's close control; false (and nothing happens) when it is not
  // enabled or nothing is shown.
  bool Close();
  Overlay CurrentOverlay() const;
  // CurrentOverlay().visible, without the copy.
  bool OverlayShown() const;

  // Test controls. While holding, completions are kept; ReleaseHeld posts
  // them to the frame queue. FailNext: the next Show of `kind` shows nothing
  // and completes with `error`.
  void HoldCompletions(bool hold);
  void ReleaseHeld();
  std::size_t HeldCount() const;
  void FailNext(AdKind kind, std::string error = "injected fault");

 private:
  void Deliver(AdCallback done, AdResult result);  // called without the lock

  engine::FrameQueue& frames_;
  const BuiltInAdsOptions options_;
  mutable std::mutex mutex_;
  bool initialized_ = false;
  bool enabled_ = true;
  Overlay overlay_;
  bool finished_ = false;
  AdCallback pending_;
  std::size_t next_advert_ = 0;
  bool holding_ = false;
  std::vector<std::function<void()>> held_;
  std::vector<std::pair<AdKind, std::string>> faults_;
};

}  // namespace hf::ads
