#include "core/adverts.hpp"

#include "core/services.hpp"

namespace hf {

bool InterstitialReady() { return false; }
void ShowInterstitial(std::function<void()>) {}
bool RewardedReady() { return false; }
void ShowRewarded(std::function<void(bool)>) {}

}  // namespace hf
