// The application controller's creation, frame loop, start-up checks and
// the small screen actions: the main scene's hub, above every subsystem
// whose operations it gathers.
#include "scenes/main_hub.hpp"

#include "core/auth_manager.hpp"
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "core/screen_fit.hpp"
#include "core/services.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/user_data.hpp"
#include "platform/ads/ad_service.hpp"
#include "platform/auth/account_service.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"

namespace hf {

void MainHub::Awake() {
  // 1. Adverts: the built-in provider delivers on the frame thread already.
  if (ads::AdService* a = services().ads) a->Initialize();
  // 2.
  SetScreen();
  // 3.
  lm_.so = &SpawnManagerConfig::Default();
  lm_.auth = AuthManager::Instance();
  lm_.DB = DBManager::Instance();
  lm_.user = UserData::Instance();
  // 4. One controller per scene.
  if (LoginManager::instance && LoginManager::instance != &lm_ && !LoginManager::instance->IsDestroyed()) {
    log::Info("LoginManager: a controller is already live; this one goes");
    engine::engine().Destroy(lm_.gameObject());
    return;
  }
  // 5.
  LoginManager::instance = &lm_;
  lm_.yeniOyuncu = true;
  lm_.isFocusOn = false;
  lm_.newNotice = false;
  // 6.
  lm_.LoadLogin();
  lm_.muzikAyar();
  // 7. The run's sign-in: none at the first main scene; a later one (the
  // language changed) carries on with the account its predecessor had.
  const AuthManager::SignIn kept = lm_.auth ? lm_.auth->keptSignIn : AuthManager::SignIn{};
  lm_.LoginStatus = kept.status;
  lm_.logSuccess = kept.recordRead;
  // 8.
  Defer<&LoginManager::LoginCheck>(&lm_, 1.0);
  Defer<&LoginManager::StartingInfos>(&lm_, 2.0);
  // 9.
  if (lm_.user) lm_.user->gameState = GameState::MainScene;
}

void MainHub::Start() {
  // The version check runs once per main-scene start, as the main screen comes up.
  if (LoginManager::instance == &lm_) UpdateCheck();
}

void MainHub::OnDestroy() {
  if (LoginManager::instance != &lm_) return;
  LoginManager::instance = nullptr;
  // The sign-in stays with the run for the next main scene (not at quit,
  // when the account component may be gone already).
  if (AuthManager* a = AuthManager::Existing()) a->keptSignIn = {lm_.LoginStatus.load(), lm_.logSuccess.load()};
}

void MainHub::SetScreen() { FitCanvas(lm_.canvas.get()); }

void MainHub::Update() {
  if (lm_.isLogComplete) {
    lm_.NewUser();
    lm_.isLogComplete = false;
  }
}

void MainHub::LoginCheck() {
  if (engine::engine().internetReachability == engine::Reachability::NotReachable) {
    SetActive(lm_.deviceOffPanel, true);
    return;
  }
  // A deletion still under way (its account not signed out yet) is left to
  // the scene it ends in.
  auth::AccountService* s = lm_.auth ? lm_.auth->Service() : nullptr;
  if (lm_.DB && lm_.DB->isUserDeleted && s && !s->CurrentAccount()) {
    lm_.NewUser();
    lm_.DB->isUserDeleted = false;
  }
}

void MainHub::StartingInfos() {
  if (lm_.DB && lm_.DB->DBready.load(std::memory_order_acquire)) {
    lm_.RunShared(OperationName<&DBManager::GetCurrentAch>());
    return;
  }
  Defer<&LoginManager::StartingInfos>(&lm_, 1.0);
}

void MainHub::UpdateCheck() { Defer<&LoginManager::UpdateChecking>(&lm_, 1.5); }

void MainHub::UpdateChecking() {
  std::string published;
  if (lm_.DB) {
    std::lock_guard lock(lm_.DB->listsLock);
    published = lm_.DB->currentVersion;
  }
  if (published.empty()) {
    Defer<&LoginManager::UpdateChecking>(&lm_, 2.0);
    return;
  }
  if (lm_.updateIndex2 != published) {
    SetActive(lm_.updatePanel, true);
    return;
  }
  lm_.RunShared(OperationName<&LoginManager::StartupPrompts>());
  lm_.SaveLogin();
}

void MainHub::StartingLoggedAnim() { lm_.RunShared(OperationName<&DBManager::YesterdayLead>()); }

void MainHub::PauseTime() { engine::engine().SetTimeScale(0); }

void MainHub::test() {
  if (lm_.DB) lm_.DB->test();
}

// The focus changes act on the duel rooms: src/duel/room_gate.cpp.

}  // namespace hf
