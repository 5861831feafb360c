#pragma once
// The controller's account flows: a guest made when nobody is signed in, the
// saved credentials tried first, sign-up and log-in from the forms, renames
// with or without a new password, the account's deletion, and the save file
// written and read. The application controller's account members forward here.
#include <cstdint>
#include <optional>
#include <string>

#include "core/controller_parts.hpp"

namespace hf {

class LoginManager;

class AccountFlows final : public parts::Accounts {
 public:
  explicit AccountFlows(LoginManager& lm) : lm_(lm) {}
  void NewUser() override;
  void SignupSucceeded() override;
  void SignupFailed(const std::string& error) override;
  void SavedSignInDone(bool signedIn, bool refused) override;
  void Signin() override;
  void Login() override;
  void LogSuccessCheck() override;
  void AutoLogin() override;
  void ChangeName() override;
  void UsernameGuncelle() override;
  void SignupSuccess(bool isOk) override;
  void DeleteAccount() override;
  void DeleteAccount2() override;
  void DeleteAccount3() override;
  void TextTemizle() override;
  void SaveLogin() override;
  void LoadLogin() override;

 private:
  LoginManager& lm_;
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
