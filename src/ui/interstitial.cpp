// Interstitial adverts between games.
#include "core/adverts.hpp"
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/screen.hpp"

namespace hf {

void LoginManager::ShowintAd() { Defer<&LoginManager::ShowintAd2>(this, 0.5); }

void LoginManager::ShowintAd2() {
  if (reklamSayaç < 15 || !InterstitialReady()) return;
  reklamSayaç = 0;
  isFocusOn = false;
  if (DB) DB->MakeRoomAvailable(5);
  ShowInterstitial([this] { Complete(); });
}

void LoginManager::Complete() {
  SetActive(invitePanel, false);
  if (DB) DB->MakeRoomAvailable(0);
  isFocusOn = true;
}

}  // namespace hf
