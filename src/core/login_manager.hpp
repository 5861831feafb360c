#pragma once
// The application controller of the main scene: the hub that fits the
// screen, restores the save file, starts sign-in, polls the flags that
// background completions raise, and holds the panels that other components
// open and close. One live instance per main scene (`instance`).
//
// One class, its fields grouped by the subsystem that owns them; member
// functions are defined in the folder of that subsystem.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/object.hpp"

namespace hf {

class AuthManager;
class DBManager;
class UserData;
struct SpawnManagerConfig;

class LoginManager : public engine::ComponentOf<LoginManager> {
 public:
  HF_COMPONENT_NAME(LoginManager)
  LoginManager();
  LoginManager(const LoginManager&) = delete;

  static inline LoginManager* instance = nullptr;

  // ----- start-up
  const SpawnManagerConfig* so = nullptr;
  AuthManager* auth = nullptr;
  DBManager* DB = nullptr;
  UserData* user = nullptr;
  engine::Ref<engine::GameObject> canvas;
  int32_t languageIndex = 1;  // 0 English, otherwise Turkish
  std::string updateIndex2;   // this build's version text
  engine::Ref<engine::GameObject> updatePanel;
  engine::Ref<engine::GameObject> deviceOffPanel;
  engine::Ref<engine::GameObject> lobbyPanel;
  std::atomic<int32_t> LoginStatus{0};
  std::atomic<bool> logSuccess{false};
  std::atomic<bool> isLogComplete{false};
  bool isFocusOn = false;
  bool newNotice = false;
  bool yeniOyuncu = false;

  // ----- campaign
  int32_t gameLevel = 0;
  std::string levelString;
  float levelTimeLimit = 0;
  engine::Ref<engine::GameObject> HakPanel;

  // ----- duel locks and panels
  engine::Ref<engine::GameObject> duelButon2;
  engine::Ref<engine::GameObject> maratButon2;
  engine::Ref<engine::GameObject> invitePanel;

  // ----- adverts and prompts
  int32_t reklamSayaç = 0;
  int32_t girisReklamSayac = 0;
  int32_t rateSayac = 0;

  // ----- carried in the save file
  int32_t toplamPuan = 0;
  int32_t offlineHak = 0;
  int32_t newMailind = 0;
  int32_t proPicInd = 0;

  // ----- settings
  bool isSoundsOn = true;
  bool isDuelInviteOn = true;
  float ses = 0;
  float music = 0;

  bool isEnglish() const { return languageIndex == 0; }

  // Level 10 reached: the duel and marathon locks go; a signed-in player
  // gets a duel room.
  void CreateRoom();
  // The lock covers over the marathon (below level 5) and the duel (below
  // level 10); true from level 10 on.
  bool UpdateLockCovers();
  // Interstitial adverts between games.
  void ShowintAd();
  void ShowintAd2();
  void Complete();

  void Awake() override;
  void OnDestroy() override;
  void Inspect(engine::Inspector& out) const override;
};

}  // namespace hf
