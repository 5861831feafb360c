#include "core/login_manager.hpp"

#include "core/db_manager.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/user_data.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"

namespace hf {

LoginManager::LoginManager() {
  Operation("CreateRoom", [this] { CreateRoom(); });
  Operation("ShowintAd", [this] { ShowintAd(); });
  Operation("ShowintAd2", [this] { ShowintAd2(); });
  Operation("Complete", [this] { Complete(); });
}

void LoginManager::Awake() {
  so = &SpawnManagerConfig::Default();
  DB = DBManager::Instance();
  user = UserData::Instance();
  if (instance && instance != this && !instance->IsDestroyed()) {
    engine::engine().Destroy(gameObject());
    return;
  }
  instance = this;
  yeniOyuncu = true;
  isFocusOn = false;
  newNotice = false;
  LoginStatus = 0;
  if (user) user->gameState = GameState::MainScene;
}

void LoginManager::OnDestroy() {
  // A duplicate on its way out must not clear the pointer to the live controller.
  if (instance == this) instance = nullptr;
}

void LoginManager::Inspect(engine::Inspector& out) const {
  out.Field("languageIndex", languageIndex);
  out.Field("updateIndex2", updateIndex2);
  out.Field("LoginStatus", LoginStatus.load());
  out.Field("logSuccess", logSuccess.load());
  out.Field("isLogComplete", isLogComplete.load());
  out.Field("isFocusOn", isFocusOn);
  out.Field("newNotice", newNotice);
  out.Field("yeniOyuncu", yeniOyuncu);
  out.Field("gameLevel", gameLevel);
  out.Field("levelString", levelString);
  out.Field("levelTimeLimit", levelTimeLimit);
  out.Field("reklamSayaç", reklamSayaç);
  out.Field("girisReklamSayac", girisReklamSayac);
  out.Field("rateSayac", rateSayac);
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
