// Interstitial adverts between games.
#include "core/adverts.hpp"
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "ui/controller_prompts.hpp"

namespace hf {

void ControllerPrompts::ShowintAd() { Defer<&LoginManager::ShowintAd2>(&lm_, 0.5); }

namespace {

void ShowNow(LoginManager& lm, std::function<void()> then) {
  lm.isFocusOn = false;
  if (lm.DB) lm.DB->MakeRoomAvailable(5);
  engine::Ref<LoginManager> self(&lm);
  ShowInterstitial([self, then = std::move(then)] {
    if (!self) return;
    self->Complete();
    if (then) then();
  });
}

}  // namespace

void ControllerPrompts::ShowintAd2() {
  if (lm_.reklamSayaç < 15 || !InterstitialReady()) return;
  lm_.reklamSayaç = 0;
  if (lm_.holdInterstitial && lm_.holdInterstitial()) {
    lm_.interstitialDue = true;
    return;
  }
  ShowNow(lm_, {});
}

bool LoginManager::ShowDueInterstitial(std::function<void()> then) {
  if (!interstitialDue) return false;
  interstitialDue = false;
  if (!InterstitialReady()) return false;
  ShowNow(*this, std::move(then));
  return true;
}

void ControllerPrompts::Complete() {
  SetActive(lm_.invitePanel, false);
  if (lm_.DB) lm_.DB->MakeRoomAvailable(0);
  lm_.isFocusOn = true;
}

}  // namespace hf
