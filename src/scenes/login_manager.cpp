// The application controller's creation, frame loop, start-up checks and
// the small screen actions: the main scene's hub, above every subsystem
// whose operations it gathers.
#include "core/login_manager.hpp"

#include "core/auth_manager.hpp"
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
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

LoginManager::LoginManager() {
  Operation("CreateRoom", [this] { CreateRoom(); });
  Operation("ShowintAd", [this] { ShowintAd(); });
  Operation("ShowintAd2", [this] { ShowintAd2(); });
  Operation("Complete", [this] { Complete(); });
  Operation("SetScreen", [this] { SetScreen(); });
  Operation("LoginCheck", [this] { LoginCheck(); });
  Operation("StartingInfos", [this] { StartingInfos(); });
  Operation("UpdateCheck", [this] { UpdateCheck(); });
  Operation("UpdateChecking", [this] { UpdateChecking(); });
  Operation("StartingLoggedAnim", [this] { StartingLoggedAnim(); });
  Operation("CloseAllPanels", [this] { CloseAllPanels(); });
  Operation("PauseTime", [this] { PauseTime(); });
  Operation("test", [this] { test(); });
  Operation("SaveLogin", [this] { SaveLogin(); });
  Operation("muzikAyar", [this] { muzikAyar(); });
  Operation("NewUser", [this] { NewUser(); });
  Operation("Signin", [this] { Signin(); });
  Operation("Login", [this] { Login(); });
  Operation("AutoLogin", [this] { AutoLogin(); });
  Operation("ChangeName", [this] { ChangeName(); });
  Operation("UsernameGuncelle", [this] { UsernameGuncelle(); });
  Operation("LogSuccessCheck", [this] { LogSuccessCheck(); });
  Operation("DeleteAccount", [this] { DeleteAccount(); });
  Operation("DeleteAccount2", [this] { DeleteAccount2(); });
  Operation("DeleteAccount3", [this] { DeleteAccount3(); });
  Operation("TextTemizle", [this] { TextTemizle(); });
  // ----- adverts, prompts and settings
  RegisterPromptOperations();
  // ----- the login banner
  Operation("Notice", [this] { Notice(); });
  Operation("NoticeOff", [this] { NoticeOff(); });
  RegisterRoomOperations();
  RegisterDuelResultOperations();
}

void LoginManager::Awake() {
  // 1. Adverts: the built-in provider delivers on the frame thread already.
  if (ads::AdService* a = services().ads) a->Initialize();
  // 2.
  SetScreen();
  // 3.
  so = &SpawnManagerConfig::Default();
  auth = AuthManager::Instance();
  DB = DBManager::Instance();
  user = UserData::Instance();
  // 4. One controller per scene.
  if (instance && instance != this && !instance->IsDestroyed()) {
    log::Info("LoginManager: a controller is already live; this one goes");
    engine::engine().Destroy(gameObject());
    return;
  }
  // 5.
  instance = this;
  yeniOyuncu = true;
  isFocusOn = false;
  newNotice = false;
  // 6.
  LoadLogin();
  muzikAyar();
  // 7.
  LoginStatus = 0;
  // 8.
  Defer<&LoginManager::LoginCheck>(this, 1.0);
  Defer<&LoginManager::StartingInfos>(this, 2.0);
  // 9.
  if (user) user->gameState = GameState::MainScene;
}

void LoginManager::Start() {
  // The version check runs once per main-scene start, as the main screen comes up.
  if (instance == this) UpdateCheck();
}

void LoginManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void LoginManager::SetScreen() { FitCanvas(canvas.get()); }

void LoginManager::Update() {
  if (isLogComplete) {
    NewUser();
    isLogComplete = false;
  }
}

void LoginManager::LoginCheck() {
  if (engine::engine().internetReachability == engine::Reachability::NotReachable) {
    SetActive(deviceOffPanel, true);
    return;
  }
  // A deletion still under way (its account not signed out yet) is left to
  // the scene it ends in.
  auth::AccountService* s = auth ? auth->Service() : nullptr;
  if (DB && DB->isUserDeleted && s && !s->CurrentAccount()) {
    NewUser();
    DB->isUserDeleted = false;
  }
}

void LoginManager::StartingInfos() {
  if (DB && DB->DBready.load(std::memory_order_acquire)) {
    RunShared(OperationName<&DBManager::GetCurrentAch>());
    return;
  }
  Defer<&LoginManager::StartingInfos>(this, 1.0);
}

void LoginManager::UpdateCheck() { Defer<&LoginManager::UpdateChecking>(this, 1.5); }

void LoginManager::UpdateChecking() {
  std::string published;
  if (DB) {
    std::lock_guard lock(DB->listsLock);
    published = DB->currentVersion;
  }
  if (published.empty()) {
    Defer<&LoginManager::UpdateChecking>(this, 2.0);
    return;
  }
  if (updateIndex2 != published) {
    SetActive(updatePanel, true);
    return;
  }
  RunShared(OperationName<&LoginManager::StartupPrompts>());
  SaveLogin();
}

void LoginManager::StartingLoggedAnim() { RunShared(OperationName<&DBManager::YesterdayLead>()); }

void LoginManager::PauseTime() { engine::engine().SetTimeScale(0); }

void LoginManager::test() {
  if (DB) DB->test();
}

// The focus changes act on the duel rooms: src/duel/room_gate.cpp.

void LoginManager::Inspect(engine::Inspector& out) const {
  out.Field("languageIndex", languageIndex);
  out.Field("updateIndex2", updateIndex2);
  out.Field("LoginStatus", LoginStatus.load());
  out.Field("logSuccess", logSuccess.load());
  out.Field("isLogComplete", isLogComplete.load());
  out.Field("isFocusOn", isFocusOn);
  out.Field("newNotice", newNotice);
  out.Field("yeniOyuncu", yeniOyuncu);
  out.Field("updatePanel", updatePanel.get());
  out.Field("deviceOffPanel", deviceOffPanel.get());
  out.Field("firstLog", firstLog.get());
  out.Field("yeniisim", yeniisim);
  out.Field("isProfileOn", isProfileOn);
  out.Field("noticeIndex", noticeIndex);
  out.Field("noticeIndex2", noticeIndex2);
  out.Field("noticeIndex3", noticeIndex3);
  out.Field("gameLevel", gameLevel);
  out.Field("levelString", levelString);
  out.Field("levelTimeLimit", levelTimeLimit);
  out.Field("reklamSayaç", reklamSayaç);
  out.Field("girisReklamSayac", girisReklamSayac);
  out.Field("rateSayac", rateSayac);
  out.Field("girisRekind", girisRekind);
  out.Field("toplamPuan", toplamPuan);
  out.Field("offlineHak", offlineHak);
  out.Field("newMailind", newMailind);
  out.Field("proPicInd", proPicInd);
  out.Field("isSoundsOn", isSoundsOn);
  out.Field("isDuelInviteOn", isDuelInviteOn);
  out.Field("ses", ses);
  out.Field("music", music);
}

}  // namespace hf
