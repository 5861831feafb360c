// Interstitial adverts between games.
#include "core/adverts.hpp"
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "ui/controller_prompts.hpp"

namespace hf {

void ControllerPrompts::ShowintAd() { Defer<&LoginManager::ShowintAd2>(&lm_, 0.5); }

void ControllerPrompts::ShowintAd2() {
  if (lm_.reklamSayaç < 15 || !InterstitialReady()) return;
  lm_.reklamSayaç = 0;
  lm_.isFocusOn = false;
  if (lm_.DB) lm_.DB->MakeRoomAvailable(5);
  ShowInterstitial([this] { Complete(); });
}

void ControllerPrompts::Complete() {
  SetActive(lm_.invitePanel, false);
  if (lm_.DB) lm_.DB->MakeRoomAvailable(0);
  lm_.isFocusOn = true;
}

}  // namespace hf
