#pragma once
// The parts of the application controller that subsystems carry out, as
// core sees them. LoginManager keeps the names, fields and operations the
// game is known by; each of its members listed here forwards to the part
// that does the work, which its subsystem's installer puts in place as the
// controller is made (the main scene's hub itself is a part: scenes/). A
// part lives as long as the controller and reaches its fields through it;
// all run on the frame thread.
#include <cstdint>
#include <string>

namespace hf::engine {
class Inspector;
}

namespace hf::parts {
// Accounts on the controller: guests, sign-up, log-in, renames, deletion and
// the save file (account/account_flows.hpp).
class Accounts {
 public:
  virtual ~Accounts() = default;
  virtual void NewUser() = 0;
  virtual void SignupSucceeded() = 0;
  virtual void SignupFailed(const std::string& error) = 0;
  virtual void SavedSignInDone(bool signedIn, bool refused) = 0;
  virtual void Signin() = 0;
  virtual void Login() = 0;
  virtual void LogSuccessCheck() = 0;
  virtual void AutoLogin() = 0;
  virtual void ChangeName() = 0;
  virtual void UsernameGuncelle() = 0;
  virtual void SignupSuccess(bool isOk) = 0;
  virtual void DeleteAccount() = 0;
  virtual void DeleteAccount2() = 0;
  virtual void DeleteAccount3() = 0;
  virtual void TextTemizle() = 0;
  virtual void SaveLogin() = 0;
  virtual void LoadLogin() = 0;
};

// The duel on the controller: locks and the own room, invitations, a duel's
// start and its end when one player leaves (duel/duel_gate.hpp).
class Duels {
 public:
  virtual ~Duels() = default;
  virtual void RegisterRoomOperations() = 0;
  virtual bool UpdateLockCovers() = 0;
  virtual void CreateRoom() = 0;
  virtual void SendOnline() = 0;
  virtual void OpenListenRoom() = 0;
  virtual void CloseListenRoom() = 0;
  virtual void CheckQuizOn() = 0;
  virtual void OnApplicationFocus(bool focus) = 0;
  virtual void VsAc() = 0;
  virtual void Lobby() = 0;
  virtual void InviteReceived() = 0;
  virtual void InviteEnd() = 0;
  virtual void AnswerInvite(bool isAccepted) = 0;
  virtual void DuelInviteRejected() = 0;
  virtual void CancelInvite() = 0;
  virtual bool DuelStartUnderWay() const = 0;
  virtual void DuelStarting() = 0;
  virtual void SetStatus(bool open) = 0;
  virtual void CheckAvailable() = 0;
  virtual void MakeAvailable() = 0;
  virtual void RejectAllinvites() = 0;
  virtual void OpDuelLeft() = 0;
  virtual void ChangeState() = 0;
  virtual void RegisterDuelResultOperations() = 0;
};

// The login banner on the controller (social/login_banner.hpp).
class Banner {
 public:
  virtual ~Banner() = default;
  virtual void Notice() = 0;
  virtual void NoticeOff() = 0;
  virtual void ShowNotice(const std::string& kind, const std::string& second, const std::string& third) = 0;
};

// Adverts, prompts and sound settings on the controller
// (ui/controller_prompts.hpp).
class Prompts {
 public:
  virtual ~Prompts() = default;
  virtual void ShowintAd() = 0;
  virtual void ShowintAd2() = 0;
  virtual void Complete() = 0;
  virtual void RegisterPromptOperations() = 0;
  virtual void StartupPrompts() = 0;
  virtual void RateGame(int32_t n) = 0;
  virtual void RekTick() = 0;
  virtual void muzikAyar() = 0;
};

// The main scene's hub: the controller's start, frame loop and start-up checks
// (scenes/main_hub.hpp).
class Hub {
 public:
  virtual ~Hub() = default;
  virtual void Awake() = 0;
  virtual void Start() = 0;
  virtual void OnDestroy() = 0;
  virtual void SetScreen() = 0;
  virtual void Update() = 0;
  virtual void LoginCheck() = 0;
  virtual void StartingInfos() = 0;
  virtual void UpdateCheck() = 0;
  virtual void UpdateChecking() = 0;
  virtual void StartingLoggedAnim() = 0;
  virtual void PauseTime() = 0;
  virtual void test() = 0;
};

}  // namespace hf::parts
