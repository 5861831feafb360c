#pragma once
// The application controller of the main scene: the hub that fits the
// screen, restores the save file, starts sign-in, polls the flags that
// background completions raise, and holds the panels that other components
// open and close. One live instance per main scene (`instance`).
//
// A facade: the fields the game, its scripts and its tests know it by,
// grouped by the subsystem that owns them; each member function says where
// its work lives, in the part of that subsystem (core/controller_parts.hpp),
// which the subsystem puts in place as the controller is made.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/controller_parts.hpp"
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
  // The player's name when the record read at start names the player other
  // than the save file did (renamed while the game was closed): the main
  // screen says so once and empties it.
  std::string renamedTo;
  // The data folder the save file lives in, set by the game for its run;
  // empty (tests that do not ask for one): no save file is read or written.
  static inline std::filesystem::path dataFolder;

  // Screen fitting, sign-in check, the day-key wait and the version check.
  void SetScreen();           // scenes/main_hub.cpp
  void LoginCheck();          // scenes/main_hub.cpp
  void StartingInfos();       // scenes/main_hub.cpp
  void UpdateCheck();         // scenes/main_hub.cpp
  void UpdateChecking();      // scenes/main_hub.cpp
  void StartingLoggedAnim();  // scenes/main_hub.cpp
  void CloseAllPanels();
  void PauseTime();  // scenes/main_hub.cpp
  void test();       // scenes/main_hub.cpp

  // ----- save file
  void SaveLogin();  // account/account_flows.cpp
  void LoadLogin();  // account/account_flows.cpp

  // ----- accounts
  engine::Ref<engine::GameObject> u1, p1;  // profile form: name, password
  engine::Ref<engine::GameObject> u2, p2;  // log-in form: name, password
  engine::Ref<engine::GameObject> firstLog;  // the first-login and profile panel
  std::string yeniisim;  // the new name's local part during a rename
  // A guest account when nobody is signed in; a returning player whose
  // saved sign-in the service does not know (another server address, a
  // session expired or revoked) first signs in with the saved credentials:
  // only a refused password leads to a guest.
  void NewUser();  // account/account_flows.cpp
  // The end of a sign-up that failed (on the frame thread): a guest whose
  // drawn e-mail is taken draws again, a bounded number of times.
  void SignupFailed(const std::string& error);  // account/account_flows.cpp
  // The account of a sign-up exists (on the frame thread, before its
  // credentials are saved).
  void SignupSucceeded();  // account/account_flows.cpp
  // The end of a sign-in with the saved credentials (on the frame thread):
  // signed in, refused (wrong password or no such account), or neither (the
  // service could not be asked: tried again later).
  void SavedSignInDone(bool signedIn, bool refused);  // account/account_flows.cpp
  // How many e-mails one guest sign-up draws before it gives up.
  static constexpr int kGuestDraws = 5;
  // Seconds before a saved sign-in the service could not answer is tried again.
  static constexpr double kSavedSignInRetry = 5.0;
  void Signin();                  // account/account_flows.cpp
  void Login();                   // account/account_flows.cpp
  void AutoLogin();               // account/account_flows.cpp
  void ChangeName();              // account/account_flows.cpp
  void UsernameGuncelle();        // account/account_flows.cpp
  void SignupSuccess(bool isOk);  // account/account_flows.cpp
  void LogSuccessCheck();         // account/account_flows.cpp
  void DeleteAccount();           // account/account_flows.cpp
  void DeleteAccount2();          // account/account_flows.cpp
  void DeleteAccount3();          // account/account_flows.cpp
  void TextTemizle();             // account/account_flows.cpp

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
  // An invitation that comes while the player is playing (a level, a
  // marathon, a review) comes as a card beside the game, made from this
  // template under `inviteCards`, instead of the panel over it.
  engine::Ref<engine::GameObject> inviteCard, inviteCards;
  // This scene's banner announcements, each with its kind's headline, newest
  // first (at most six), for the news panel's announcements view.
  std::vector<std::string> noticeHeadlines;
  engine::Ref<engine::GameObject> inviteName, inviteLvl, inviteSprite;
  engine::Ref<engine::GameObject> transPanel;     // carries the duel start screen
  engine::Ref<engine::GameObject> quizLeftPanel;  // a level left by a focus loss
  engine::Ref<engine::GameObject> bgUyariPanel;   // the backdrop behind such notices
  void SendOnline();                              // duel/duel_gate.cpp
  void OpenListenRoom();                          // duel/duel_gate.cpp
  void CloseListenRoom();                         // duel/duel_gate.cpp
  // A level quiz interrupted by a focus loss ends on a notice.
  void CheckQuizOn();  // duel/duel_gate.cpp
  // The duel entry: the lobby starts 0.55 s later.
  void VsAc();                         // duel/duel_gate.cpp
  void Lobby();                        // duel/duel_gate.cpp
  void InviteReceived();               // duel/duel_gate.cpp
  void InviteEnd();                    // duel/duel_gate.cpp
  void AnswerInvite(bool isAccepted);  // duel/duel_gate.cpp
  void DuelInviteRejected();           // duel/duel_gate.cpp
  void CancelInvite();                 // duel/duel_gate.cpp
  void DuelStarting();                 // duel/duel_gate.cpp
  // The invitations switch.
  void SetStatus(bool open);  // duel/duel_gate.cpp
  void CheckAvailable();      // duel/duel_gate.cpp
  void MakeAvailable();       // duel/duel_gate.cpp
  void RejectAllinvites();    // duel/duel_gate.cpp
  // The invitation panel's "decline all": this invitation is declined
  // (invitations switch off, as a decline does) and the room goes busy
  // shortly after, instead of opening again until the next room is made.
  void DeclineAllInvites();
  // A duel start is on screen or its duel runs: a repeated start report is
  // not acted on again.
  bool DuelStartUnderWay() const;  // duel/duel_gate.cpp
  void RegisterRoomOperations();   // duel/duel_gate.cpp
  // ----- a duel's end (src/duel/duel_left.cpp)
  engine::Ref<engine::GameObject> duelWinPanel;   // the other player left: a win
  engine::Ref<engine::GameObject> duelLostPanel;  // this player left: a loss
  // The room listener saw the other player leave: a win by default, once.
  void OpDuelLeft();   // duel/duel_gate.cpp
  void ChangeState();  // back to the main scene
  void RegisterDuelResultOperations();  // duel/duel_gate.cpp

  // ----- news and the login banner
  engine::Ref<engine::GameObject> üstBilgiGO;  // the banner
  std::string noticeIndex = "0";  // the kind to show, "1".."10"; "0" none
  std::string noticeIndex2, noticeIndex3;  // the two texts shown with it
  // Shows the banner for 5 s (a call while it is up only schedules another
  // NoticeOff); NoticeOff hides it.
  void Notice();     // social/login_banner.cpp
  void NoticeOff();  // social/login_banner.cpp
  // Sets the kind and its two texts and shows the banner, unless one is up.
  void ShowNotice(const std::string& kind, const std::string& second,
                  const std::string& third);  // social/login_banner.cpp

  // ----- adverts and prompts
  int32_t reklamSayaç = 0;
  // Set by the screens: a result whose controls the player is about to
  // press is on screen. An interstitial earned then is due, and shows as the
  // player leaves that result (ShowDueInterstitial), between the games.
  std::function<bool()> holdInterstitial;
  bool interstitialDue = false;
  int32_t girisReklamSayac = 0;
  int32_t rateSayac = 0;
  int32_t girisRekind = 0;  // the promotional panel that comes next (0..2)
  std::vector<engine::Ref<engine::GameObject>> girisRekPanels;
  engine::Ref<engine::GameObject> ratePanel;
  engine::Ref<engine::GameObject> altRekPanel;
  // The start-up prompt step: a promotional panel every sixth start, the
  // rating prompt on the fourth.
  void StartupPrompts();     // ui/controller_prompts.cpp
  void RateGame(int32_t n);  // ui/controller_prompts.cpp
  void RekTick();            // ui/controller_prompts.cpp
  // Registers the operations of this block and of the settings.
  void RegisterPromptOperations();  // ui/controller_prompts.cpp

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
  void muzikAyar();  // ui/controller_prompts.cpp

  bool isEnglish() const { return languageIndex == 0; }

  // Level 10 reached: the duel and marathon locks go; a signed-in player
  // gets a duel room.
  void CreateRoom();  // duel/duel_gate.cpp
  // The lock covers over the marathon (below level 5) and the duel (below
  // level 10); true from level 10 on.
  bool UpdateLockCovers();  // duel/duel_gate.cpp
  // Interstitial adverts between games.
  void ShowintAd();   // ui/controller_prompts.cpp
  void ShowintAd2();  // ui/controller_prompts.cpp
  void Complete();    // ui/controller_prompts.cpp
  // Shows the interstitial that is due, then runs `then` once it has closed;
  // false (nothing shown, `then` not run) when none is due or ready.
  bool ShowDueInterstitial(std::function<void()> then);

  // Runs the operation `name` of this controller or of the database
  // component, whichever has it (the duel, feed and prompt operations come
  // with their own screens). False when neither has it.
  bool RunShared(const std::string& name, const engine::Args& args = {});

  // ----- the parts that subsystems carry out (core/controller_parts.hpp),
  // put in place by their installers; a member whose part is missing does nothing.
  std::unique_ptr<parts::Accounts> accountsPart;
  std::unique_ptr<parts::Duels> duelsPart;
  std::unique_ptr<parts::Banner> bannerPart;
  std::unique_ptr<parts::Prompts> promptsPart;
  std::unique_ptr<parts::Hub> hubPart;

  void Awake() override;                         // scenes/main_hub.cpp
  void Start() override;                         // scenes/main_hub.cpp
  void Update() override;                        // scenes/main_hub.cpp
  void OnApplicationFocus(bool focus) override;  // duel/duel_gate.cpp
  void OnDestroy() override;                     // scenes/main_hub.cpp
  void Inspect(engine::Inspector& out) const override;
};

}  // namespace hf
