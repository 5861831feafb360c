// The account flows of the controller: the guest account, sign-up, log-in,
// the two renames and the deletion of the account.
#include "account/credentials.hpp"
#include "account/first_login.hpp"
#include "core/auth_manager.hpp"
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/services.hpp"
#include "core/user_data.hpp"
#include "platform/auth/account_service.hpp"
#include "platform/auth/account_store.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"

namespace hf {
namespace {

engine::InputField* Input(const engine::Ref<engine::GameObject>& obj) {
  return obj ? obj->GetComponent<engine::InputField>() : nullptr;
}

std::string Typed(const engine::Ref<engine::GameObject>& obj) {
  engine::InputField* f = Input(obj);
  return f ? f->text : std::string();
}

void Clear(const engine::Ref<engine::GameObject>& obj) {
  if (engine::InputField* f = Input(obj)) f->text.clear();
}

void Put(const engine::Ref<engine::GameObject>& obj, const std::string& text) {
  if (engine::InputField* f = Input(obj)) f->text = text;
}

// Characters, not bytes, of a UTF-8 text.
size_t Characters(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool Offline() { return engine::engine().internetReachability == engine::Reachability::NotReachable; }

constexpr size_t kMaxNameCharacters = 12;

}  // namespace

void LoginManager::Warn(int index) {
  firstLogHandler* h = firstLog ? firstLog->GetComponentInChildren<firstLogHandler>(true) : nullptr;
  if (h) {
    h->UyariAc(index);
  } else {
    log::Info("warning " + std::to_string(index) + ": " + WarningText(index));
  }
}

void LoginManager::NewUser() {
  if (!auth || !user) return;
  auth::AccountService* s = auth->Service();
  if (!s || s->CurrentAccount()) return;
  // One guest at a time: a sign-up still under way has not signed in yet.
  if (auth->SignupPending() || savedSignIn_ == SavedSignIn::Pending) return;
  // A returning player the service does not know as signed in (its session
  // is for another server address, expired or revoked) signs in with the
  // saved credentials; a guest only replaces an account whose password the
  // service refused. A deleted account's credentials are not tried.
  const bool saved = !auth->regUserName.empty() && !auth->passwordIP.empty();
  if (saved && savedSignIn_ == SavedSignIn::NotTried && !(DB && DB->isUserDeleted)) {
    savedSignIn_ = SavedSignIn::Pending;
    log::Info("signing in with the saved credentials");
    auth->LoginSaved();
    return;
  }
  // The credentials the guest replaces stay in the save file until the
  // guest account exists.
  if (!kept_ && saved) kept_ = KeptCredentials{auth->userNameIP, auth->regUserName, auth->passwordIP};
  ++guestDraws_;
  auto& e = engine::engine();
  const int r1 = e.RandomRange(1, 10000);
  const int r2 = e.RandomRange(1, 10000);
  const std::string prefix = languageIndex == 0 ? "Guest" : "Misafir";
  const std::string name = prefix + std::to_string(r1);
  auth->userNameIP = name;
  user->username = name;
  auth->passwordIP = GuestPassword();
  auth->regUserName = name + std::to_string(r2);
  auth->Signup();
  Defer<&LoginManager::SaveLogin>(this, 2.0);
}

void LoginManager::SignupSucceeded() {
  kept_.reset();
  guestDraws_ = 0;
}

void LoginManager::SignupFailed(const std::string& error) {
  LoginStatus = 3;
  if (guestDraws_ == 0) return;  // a sign-up with a chosen name: nothing more
  // Another guest drew the same e-mail: draw again, a bounded number of times.
  if (error == auth::texts::kEmailInUse && guestDraws_ < kGuestDraws) {
    log::Info("the guest's e-mail is taken: drawing another (" + std::to_string(guestDraws_ + 1) + " of " +
              std::to_string(kGuestDraws) + ")");
    NewUser();
    return;
  }
  // Given up: the credentials held before are the player's again.
  guestDraws_ = 0;
  if (kept_ && auth) {
    auth->userNameIP = kept_->name;
    auth->regUserName = kept_->local;
    auth->passwordIP = kept_->password;
    if (user) user->username = kept_->name;
  }
  kept_.reset();
  if (error == auth::texts::kEmailInUse) SetActive(deviceOffPanel, true);
}

void LoginManager::SavedSignInDone(bool signedIn, bool refused) {
  if (signedIn) {
    savedSignIn_ = SavedSignIn::NotTried;  // a later sign-out may try again
    return;
  }
  if (refused) {
    savedSignIn_ = SavedSignIn::Refused;
    NewUser();
    return;
  }
  // The service could not be asked: again a little later, while still
  // signed out.
  savedSignIn_ = SavedSignIn::NotTried;
  CancelDeferred<&LoginManager::NewUser>(this);
  Defer<&LoginManager::NewUser>(this, kSavedSignInRetry);
}

void LoginManager::Signin() {
  if (!auth) return;
  const std::string name = Typed(u1);
  const std::string password = Typed(p1);
  if (name.empty() || password.empty() || Characters(name) > kMaxNameCharacters || NameCarriesMarkup(name) ||
      Offline())
    return;
  auth->userNameIP = name;
  auth->regUserName = EmailLocalPart(name);
  auth->passwordIP = password;
  auth->Signup();
}

void LoginManager::Login() {
  if (!auth || !user) return;
  auth->eskiUser = auth->regUserName;
  auth->eskPw = auth->passwordIP;
  logSuccess = false;
  Defer<&LoginManager::LogSuccessCheck>(this, 4.0);
  if (Offline()) {
    Warn(6);
    return;
  }
  const std::string name = Typed(u2);
  const std::string password = Typed(p2);
  auth->userNameIP = name;
  const std::string local = EmailLocalPart(name);
  int warning = 0;
  if (local.empty()) {
    warning = 3;
  } else if (password.empty()) {
    warning = 4;
  } else if (name == user->username) {
    warning = 5;
  }
  if (warning) {
    Warn(warning);
    auth->userNameIP = user->username;
    return;
  }
  auth->passwordIP = password;
  auth->regUserName = local;
  auth->Login();
  Clear(u2);
  Clear(p2);
}

void LoginManager::LogSuccessCheck() {
  if (logSuccess) SaveLogin();
}

void LoginManager::AutoLogin() {
  if (!auth) return;
  Put(u1, auth->userNameIP);
  Put(p1, auth->passwordIP);
  Defer<&LoginManager::Login>(this, 1.0);
}

void LoginManager::ChangeName() {
  if (!auth || !user || !DB) return;
  if (Offline()) {
    Warn(6);
    return;
  }
  const AccountSettings& cfg = CurrentAccountSettings();
  auth->eskiUser = cfg.Email(auth->regUserName);
  auth->eskPw = cfg.ServicePassword(auth->passwordIP);
  const std::string name = Typed(u1);
  // A name of nothing but characters an e-mail cannot hold is as good as none;
  // one with markup characters is refused the same way.
  if (name.empty() || EmailLocalPart(name).empty() || NameCarriesMarkup(name)) {
    Warn(3);
    return;
  }
  if (Typed(p1).empty()) {
    Warn(4);
    return;
  }
  if (name == user->username) {
    Warn(5);
    return;
  }
  yeniisim = EmailLocalPart(name);
  renameWithPassword_ = true;
  DB->UserCheck(name);
}

void LoginManager::UsernameGuncelle() {
  if (!auth || !user || !DB) return;
  const std::string name = Typed(u1);
  int warning = 0;
  if (name.empty() || EmailLocalPart(name).empty() || NameCarriesMarkup(name)) {
    warning = 3;
  } else if (name == user->username) {
    warning = 5;
  }
  if (warning) {
    Warn(warning);
    auth->userNameIP = user->username;
    return;
  }
  // The account's e-mail follows the new name too: keep the credential that
  // re-authenticates the move.
  const AccountSettings& cfg = CurrentAccountSettings();
  auth->eskiUser = cfg.Email(auth->regUserName);
  auth->eskPw = cfg.ServicePassword(auth->passwordIP);
  yeniisim = EmailLocalPart(name);
  renameWithPassword_ = false;
  DB->UserCheck(name);
}

void LoginManager::SignupSuccess(bool isOk) {
  if (!isOk) {
    Warn(2);
    return;
  }
  if (!auth || !user) return;
  // The name that was checked and written, whatever the field holds now.
  const std::string name = DB && !DB->yeniisim.empty() ? DB->yeniisim : Typed(u1);
  const std::string password = Typed(p1);
  user->username = name;
  auth->userNameIP = name;
  // A name-only rename keeps the password when its field is left empty.
  if (renameWithPassword_ || !password.empty()) auth->passwordIP = password;
  auth->regUserName = yeniisim;
  SaveLogin();
  Clear(u1);
  Clear(p1);
  if (firstLog)
    if (auto* h = firstLog->GetComponentInChildren<firstLogHandler>(true)) h->UyariKapa();
  if (user->level >= 10) RunShared(OperationName<&DBManager::UpdateRoomName>());
  // Move the account's e-mail and password to the new credentials.
  auth->ReAuth();
}

void LoginManager::DeleteAccount() {
  if (!auth || !DB) return;
  DB->isUserDeleted = true;
  const AccountSettings& cfg = CurrentAccountSettings();
  auth->eskiUser = cfg.Email(auth->regUserName);
  auth->eskPw = cfg.ServicePassword(auth->passwordIP);
  DB->DeleteAccount();
  Defer<&LoginManager::DeleteAccount2>(this, 1.0);
}

void LoginManager::DeleteAccount2() {
  if (auth) auth->ReAuthDelete();
  Defer<&LoginManager::DeleteAccount3>(this, 3.0);
}

void LoginManager::DeleteAccount3() {
  if (auth)
    if (auth::AccountService* s = auth->Service()) s->SignOut();
  if (user) {
    user->userId.clear();
    // The deleted player's progress is not the next guest's.
    user->username.clear();
    user->level = 0;
    user->hak = 0;
    user->duelPoints = user->duelRecord = user->duelSeri = user->duelSayisi = 0;
    user->maraton = user->todayR = 0;
    user->CheckSeviye(true);
  }
  SaveLogin();
  engine::engine().LoadScene("MainSceneTr");
}

void LoginManager::TextTemizle() {
  Clear(u1);
  Clear(p1);
}

}  // namespace hf
