#pragma once
// The advertising service, as the game sees it: interstitial adverts between
// games and rewarded adverts for hearts. The built-in house-advert provider
// (BuiltInAds) implements it; a provider of third-party adverts would too.
//
// Every completion is delivered on the frame thread (the engine's
// FrameQueue), exactly once per Show, including a Show that could not show
// anything, so the game's completions may touch the screen directly.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace hf::ads {

enum class AdKind { Interstitial, Rewarded };
std::string_view ToString(AdKind kind);

struct AdResult {
  AdKind kind = AdKind::Interstitial;
  bool shown = false;           // an advert was on screen and has closed
  bool watched_to_end = false;  // rewarded: the player watched it to the end
  std::string error;            // why nothing was shown
};

using AdCallback = std::function<void(const AdResult&)>;
using InitCallback = std::function<void(bool ok)>;

class AdService {
 public:
  virtual ~AdService() = default;

  // Starts the provider; nothing is ready before. `done` runs on the frame
  // thread.
  virtual void Initialize(InitCallback done = {}) = 0;
  // Whether an advert of `kind` can be shown now. Answers at once.
  virtual bool IsReady(AdKind kind) const = 0;
  // Shows one; `done` runs on the frame thread when it closes, or soon when
  // nothing can be shown (shown = false).
  virtual void Show(AdKind kind, AdCallback done) = 0;

  bool IsInterstitialReady() const { return IsReady(AdKind::Interstitial); }
  bool IsRewardedReady() const { return IsReady(AdKind::Rewarded); }
  void ShowInterstitial(AdCallback done) { Show(AdKind::Interstitial, std::move(done)); }
  void ShowRewarded(AdCallback done) { Show(AdKind::Rewarded, std::move(done)); }

  // Blocks until no work is in flight off the frame thread (headless runs).
  virtual void Settle() {}
};

}  // namespace hf::ads
