#pragma once
// The advertising service as the game's components use it: null-safe (no
// service, or adverts switched off, means nothing is ready). Completions run
// on the frame thread.
#include <functional>

namespace hf {

bool InterstitialReady();
// `closed` runs once when the advert closes.
void ShowInterstitial(std::function<void()> closed);
bool RewardedReady();
// `done(true)` when the advert was watched to its end.
void ShowRewarded(std::function<void(bool)> done);

}  // namespace hf
