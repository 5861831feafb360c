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
#include <filesystem>
#include <optional>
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
  // The data folder the save file lives in, set by the game for its run;
  // empty (tests that do not ask for one): no save file is read or written.
  static inline std::filesystem::path dataFolder;

  // Screen fitting, sign-in check, the day-key wait and the version check.
  void SetScreen();
  void LoginCheck();
  void StartingInfos();
  void UpdateCheck();
  void UpdateChecking();
  void StartingLoggedAnim();
  void CloseAllPanels();
  void PauseTime();
  void test();

  // ----- save file
  void SaveLogin();
  void LoadLogin();

  // ----- accounts
  engine::Ref<engine::GameObject> u1, p1;  // profile form: name, password
  engine::Ref<engine::GameObject> u2, p2;  // log-in form: name, password
  engine::Ref<engine::GameObject> firstLog;  // the first-login and profile panel
  std::string yeniisim;  // the new name's local part during a rename
  // A guest account when nobody is signed in; a returning player whose
  // saved sign-in the service does not know (another server address, a
  // session expired or revoked) first signs in with the saved credentials:
  // only a refused password leads to a guest.
  void NewUser();
  // The end of a sign-up that failed (on the frame thread): a guest whose
  // drawn e-mail is taken draws again, a bounded number of times.
  void SignupFailed(const std::string& error);
  // The account of a sign-up exists (on the frame thread, before its
  // credentials are saved).
  void SignupSucceeded();
  // The end of a sign-in with the saved credentials (on the frame thread):
  // signed in, refused (wrong password or no such account), or neither (the
  // service could not be asked: tried again later).
  void SavedSignInDone(bool signedIn, bool refused);
  // How many e-mails one guest sign-up draws before it gives up.
  static constexpr int kGuestDraws = 5;
  // Seconds before a saved sign-in the service could not answer is tried again.
  static constexpr double kSavedSignInRetry = 5.0;
  void Signin();
  void Login();
  void AutoLogin();
  void ChangeName();
  void UsernameGuncelle();
  void SignupSuccess(bool isOk);
  void LogSuccessCheck();
  void DeleteAccount();
  void DeleteAccount2();
  void DeleteAccount3();
  void TextTemizle();

  // ----- first-login panel
  bool isProfileOn = false;

  // ----- campaign
  int32_t gameLevel = 0;
  std::string levelString;
  float levelTimeLimit = 0;
  engine::Ref<engine::GameObject> HakPanel;

  // ----- duel locks, rooms, lobby and invitations (src/duel/)
  engine::Ref<engine::GameObject> duelButon2;
  engine::Ref<engine::GameObject> maratButon2;
  engine::Ref<engine::GameObject> invitePanel;  // the incoming invitation
  engine::Ref<engine::GameObject> inviteName, inviteLvl, inviteSprite;
  engine::Ref<engine::GameObject> transPanel;     // carries the duel start screen
  engine::Ref<engine::GameObject> quizLeftPanel;  // a level left by a focus loss
  engine::Ref<engine::GameObject> bgUyariPanel;   // the backdrop behind such notices
  void SendOnline();
  void OpenListenRoom();
  void CloseListenRoom();
  // A level quiz interrupted by a focus loss ends on a notice.
  void CheckQuizOn();
  // The duel entry: the lobby starts 0.55 s later.
  void VsAc();
  void Lobby();
  void InviteReceived();
  void InviteEnd();
  void AnswerInvite(bool isAccepted);
  void DuelInviteRejected();
  void CancelInvite();
  void DuelStarting();
  // The invitations switch.
  void SetStatus(bool open);
  void CheckAvailable();
  void MakeAvailable();
  void RejectAllinvites();
  // A duel start is on screen or its duel runs: a repeated start report is
  // not acted on again.
  bool DuelStartUnderWay() const;
  void RegisterRoomOperations();
  // ----- a duel's end (src/duel/duel_left.cpp)
  engine::Ref<engine::GameObject> duelWinPanel;   // the other player left: a win
  engine::Ref<engine::GameObject> duelLostPanel;  // this player left: a loss
  // The room listener saw the other player leave: a win by default, once.
  void OpDuelLeft();
  void ChangeState();  // back to the main scene
  void RegisterDuelResultOperations();

  // ----- news and the login banner
  engine::Ref<engine::GameObject> üstBilgiGO;  // the banner
  std::string noticeIndex = "0";  // the kind to show, "1".."10"; "0" none
  std::string noticeIndex2, noticeIndex3;  // the two texts shown with it
  // Shows the banner for 5 s (a call while it is up only schedules another
  // NoticeOff); NoticeOff hides it.
  void Notice();
  void NoticeOff();
  // Sets the kind and its two texts and shows the banner, unless one is up.
  void ShowNotice(const std::string& kind, const std::string& second, const std::string& third);

  // ----- adverts and prompts
  int32_t reklamSayaç = 0;
  int32_t girisReklamSayac = 0;
  int32_t rateSayac = 0;
  int32_t girisRekind = 0;  // the promotional panel that comes next (0..2)
  std::vector<engine::Ref<engine::GameObject>> girisRekPanels;
  engine::Ref<engine::GameObject> ratePanel;
  engine::Ref<engine::GameObject> altRekPanel;
  // The start-up prompt step: a promotional panel every sixth start, the
  // rating prompt on the fourth.
  void StartupPrompts();
  void RateGame(int32_t n);
  void RekTick();
  // Registers the operations of this block and of the settings.
  void RegisterPromptOperations();

  // ----- carried in the save file
  int32_t toplamPuan = 0;
  int32_t offlineHak = 0;
  int32_t newMailind = 0;
  int32_t proPicInd = -1;  // the icon picked at first login; negative: none

  // ----- settings
  bool isSoundsOn = true;
  bool isDuelInviteOn = false;  // off until the player turns invitations on
  float ses = 0;
  float music = 0;
  engine::Ref<engine::GameObject> sliderSes, sliderMusic;
  // Puts the stored sound levels on the sliders and the listener.
  void muzikAyar();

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
  void Start() override;
  void Update() override;
  void OnApplicationFocus(bool focus) override;
  void OnDestroy() override;
  void Inspect(engine::Inspector& out) const override;

 private:
  // Runs the operation `name` of this controller or of the database
  // component, whichever has it (the duel, feed and prompt operations come
  // with their own screens). False when neither has it.
  bool RunShared(const std::string& name, const engine::Args& args = {});
  // The warning page of the first-login panel.
  void Warn(int index);
  // Which rename is under way: true for a new name with a new password.
  bool renameWithPassword_ = false;
  // The sign-in with the saved credentials: not tried, under way, or refused
  // by the service (a guest may then be made).
  enum class SavedSignIn { NotTried, Pending, Refused };
  SavedSignIn savedSignIn_ = SavedSignIn::NotTried;
  // The draws of the guest sign-up under way (0: none under way).
  int guestDraws_ = 0;
  // The credentials a guest sign-up replaces: the save file keeps them until
  // the guest account exists.
  struct KeptCredentials {
    std::string name, local, password;
  };
  std::optional<KeptCredentials> kept_;
  // The saved password's stored form when it could not be unprotected: kept
  // in the file until another password replaces it.
  std::string unopenedPassword_;
};

}  // namespace hf
