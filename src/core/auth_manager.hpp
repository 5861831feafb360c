#pragma once
// The account component: every call to the account service goes through it.
// One instance for the whole run (it survives scene loads).
//
// It holds the player's credentials as the player knows them: the user name
// as typed, the password without the suffix, and the e-mail local part; the
// account service only ever sees the e-mail and the suffixed password.
// Completions of the service run on its own thread; this component hands
// them to the frame thread, which alone touches the player state and the
// credentials.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/singleton.hpp"

namespace hf {
namespace auth {
class AccountService;
}
namespace engine {
class FrameQueue;
}

class DBManager;
class UserData;

class AuthManager : public Singleton<AuthManager> {
 public:
  HF_COMPONENT_NAME(AuthManager)
  AuthManager();

  auth::AccountService* auth = nullptr;  // taken when the component starts
  DBManager* DB = nullptr;
  UserData* user = nullptr;
  std::string userNameIP;   // the user name as typed (the shown name)
  std::string passwordIP;   // the password as typed, without the suffix
  std::string regUserName;  // the e-mail local part of the account
  // The previous credential: before a re-authentication the full e-mail and
  // the suffixed password; during a log-in attempt the local part and the
  // plain password, restored when the attempt fails.
  std::string eskiUser;
  std::string eskPw;
  // The sign-in as the main scene's controller last knew it: its LoginStatus
  // and whether the player record has been read (logSuccess). The account
  // and the record outlive a scene, the controller does not: the controller
  // of the next main scene in the run (a change of language) takes this over
  // instead of starting as if nobody had signed in.
  struct SignIn {
    int32_t status = 0;
    bool recordRead = false;
  };
  SignIn keptSignIn;

  void Start() override;

  // Creates an account with regUserName + domain and passwordIP + suffix.
  void Signup();
  // Signs in with the same pair.
  void Login();
  // Signs in with the same pair, kept from the save file, for a returning
  // player the service does not know as signed in; the controller hears how
  // it ended (SavedSignInDone). The credentials are not changed.
  void LoginSaved();
  // Re-authenticates with (eskiUser, eskPw); 1 s later UpdateProfile.
  void ReAuth();
  // Moves the account's e-mail to regUserName + domain; 1 s later Update2.
  void UpdateProfile();
  // Sets the account's password to passwordIP + suffix.
  void Update2();
  // Re-authenticates as ReAuth does; 1 s later DeleteProfile.
  void ReAuthDelete();
  // Deletes the current account at the service, when there is one.
  void DeleteProfile();

  // A sign-up has been asked for and has not completed yet.
  bool SignupPending() const { return pendingSignups_.load() > 0; }
  // The user name the player goes by (userNameIP).
  const std::string& CurrentUserName() const { return userNameIP; }
  // The service in use: the one taken at start, else the run's service.
  auth::AccountService* Service() const;
  // How many times this run the saved credentials signed the player in again
  // (at start, and after each session the service ended under the game).
  int SavedSignIns() const { return savedSignIns_; }

  void Inspect(engine::Inspector& out) const override;

 private:
  // Runs `task` on the frame thread while this component lives.
  void OnFrame(std::function<void()> task);
  engine::FrameQueue* frames_;
  std::atomic<int> pendingSignups_{0};
  int savedSignIns_ = 0;  // frame thread only
  // What the e-mail and password moves of a rename replace: put back when the
  // service refuses the move, so the kept credentials stay the account's.
  std::string movedFromLocal_;
  std::string movedFromPassword_;
};

}  // namespace hf
