/*
 * Forwards advert requests to the run's advertising service, looked up afresh on each call, and
 * narrows its result to what callers need: a bare close signal or one bool.
 */
#include "core/adverts.hpp"

#include "core/services.hpp"
#include "platform/ads/ad_service.hpp"

namespace hf {

bool InterstitialReady() {
  ads::AdService* a = services().ads;
  return a && a->IsInterstitialReady();
}

void ShowInterstitial(std::function<void()> closed) {
  ads::AdService* a = services().ads;
  if (!a) return;
  a->ShowInterstitial([closed = std::move(closed)](const ads::AdResult&) {
    if (closed) closed();
  });
}

bool RewardedReady() {
  ads::AdService* a = services().ads;
  return a && a->IsRewardedReady();
}

void ShowRewarded(std::function<void(bool)> done) {
  ads::AdService* a = services().ads;
  if (!a) {
    // Answered before this function returns, so a caller waiting on the reward still gets its one
    // answer.
    if (done) done(false);
    return;
  }
  a->ShowRewarded([done = std::move(done)](const ads::AdResult& r) {
    if (done) done(r.shown && r.watched_to_end);
  });
}

}  // namespace hf
