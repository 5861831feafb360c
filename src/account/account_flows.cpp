// The account flows of the controller: the guest account, sign-up, log-in,
// the two renames and the deletion of the account.
#include "account/account_flows.hpp"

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

void AccountFlows::Warn(int index) {
  firstLogHandler* h = lm_.firstLog ? lm_.firstLog->GetComponentInChildren<firstLogHandler>(true) : nullptr;
  if (h) {
    h->UyariAc(index);
  } else {
    log::Info("warning " + std::to_string(index) + ": " + WarningText(index));
  }
}

void AccountFlows::NewUser() {
  if (!lm_.auth || !lm_.user) return;
  auth::AccountService* s = lm_.auth->Service();
  if (!s || s->CurrentAccount()) return;
  // One guest at a time: a sign-up still under way has not signed in yet.
  if (lm_.auth->SignupPending() || savedSignIn_ == SavedSignIn::Pending) return;
  // A returning player the service does not know as signed in (its session
  // is for another server address, expired or revoked) signs in with the
  // saved credentials; a guest only replaces an account whose password the
  // service refused. A deleted account's credentials are not tried.
  const bool saved = !lm_.auth->regUserName.empty() && !lm_.auth->passwordIP.empty();
  if (saved && savedSignIn_ == SavedSignIn::NotTried && !(lm_.DB && lm_.DB->isUserDeleted)) {
    savedSignIn_ = SavedSignIn::Pending;
    log::Info("signing in with the saved credentials");
    lm_.auth->LoginSaved();
    return;
  }
  // The credentials the guest replaces stay in the save file until the
  // guest account exists.
  if (!kept_ && saved) kept_ = KeptCredentials{lm_.auth->userNameIP, lm_.auth->regUserName, lm_.auth->passwordIP};
  ++guestDraws_;
  auto& e = engine::engine();
  const int r1 = e.RandomRange(1, 10000);
  const int r2 = e.RandomRange(1, 10000);
  const std::string prefix = lm_.languageIndex == 0 ? "Guest" : "Misafir";
  const std::string name = prefix + std::to_string(r1);
  lm_.auth->userNameIP = name;
  lm_.user->username = name;
  lm_.auth->passwordIP = GuestPassword();
  lm_.auth->regUserName = name + std::to_string(r2);
  lm_.auth->Signup();
  Defer<&LoginManager::SaveLogin>(&lm_, 2.0);
}

void AccountFlows::SignupSucceeded() {
  kept_.reset();
  guestDraws_ = 0;
}

void AccountFlows::SignupFailed(const std::string& error) {
  lm_.LoginStatus = 3;
  if (guestDraws_ == 0) return;  // a sign-up with a chosen name: nothing more
  // Another guest drew the same e-mail: draw again, a bounded number of times.
  if (error == auth::texts::kEmailInUse && guestDraws_ < LoginManager::kGuestDraws) {
    log::Info("the guest's e-mail is taken: drawing another (" + std::to_string(guestDraws_ + 1) + " of " +
              std::to_string(LoginManager::kGuestDraws) + ")");
    NewUser();
    return;
  }
  // Given up: the credentials held before are the player's again.
  guestDraws_ = 0;
  if (kept_ && lm_.auth) {
    lm_.auth->userNameIP = kept_->name;
    lm_.auth->regUserName = kept_->local;
    lm_.auth->passwordIP = kept_->password;
    if (lm_.user) lm_.user->username = kept_->name;
  }
  kept_.reset();
  if (error == auth::texts::kEmailInUse) SetActive(lm_.deviceOffPanel, true);
}

void AccountFlows::SavedSignInDone(bool signedIn, bool refused) {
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
  CancelDeferred<&LoginManager::NewUser>(&lm_);
  Defer<&LoginManager::NewUser>(&lm_, LoginManager::kSavedSignInRetry);
}

void AccountFlows::Signin() {
  if (!lm_.auth) return;
  const std::string name = Typed(lm_.u1);
  const std::string password = Typed(lm_.p1);
  if (name.empty() || password.empty() || Characters(name) > kMaxNameCharacters || NameCarriesMarkup(name) ||
      Offline())
    return;
  lm_.auth->userNameIP = name;
  lm_.auth->regUserName = EmailLocalPart(name);
  lm_.auth->passwordIP = password;
  lm_.auth->Signup();
}

void AccountFlows::Login() {
  if (!lm_.auth || !lm_.user) return;
  lm_.auth->eskiUser = lm_.auth->regUserName;
  lm_.auth->eskPw = lm_.auth->passwordIP;
  lm_.logSuccess = false;
  Defer<&LoginManager::LogSuccessCheck>(&lm_, 4.0);
  if (Offline()) {
    Warn(6);
    return;
  }
  const std::string name = Typed(lm_.u2);
  const std::string password = Typed(lm_.p2);
  lm_.auth->userNameIP = name;
  const std::string local = EmailLocalPart(name);
  int warning = 0;
  if (local.empty()) {
    warning = 3;
  } else if (password.empty()) {
    warning = 4;
  } else if (name == lm_.user->username) {
    warning = 5;
  }
  if (warning) {
    Warn(warning);
    lm_.auth->userNameIP = lm_.user->username;
    return;
  }
  lm_.auth->passwordIP = password;
  lm_.auth->regUserName = local;
  lm_.auth->Login();
  Clear(lm_.u2);
  Clear(lm_.p2);
}

void AccountFlows::LogSuccessCheck() {
  if (lm_.logSuccess) lm_.SaveLogin();
}

void AccountFlows::AutoLogin() {
  if (!lm_.auth) return;
  Put(lm_.u1, lm_.auth->userNameIP);
  Put(lm_.p1, lm_.auth->passwordIP);
  Defer<&LoginManager::Login>(&lm_, 1.0);
}

void AccountFlows::ChangeName() {
  if (!lm_.auth || !lm_.user || !lm_.DB) return;
  if (Offline()) {
    Warn(6);
    return;
  }
  const AccountSettings& cfg = CurrentAccountSettings();
  lm_.auth->eskiUser = cfg.Email(lm_.auth->regUserName);
  lm_.auth->eskPw = cfg.ServicePassword(lm_.auth->passwordIP);
  const std::string name = Typed(lm_.u1);
  // A name of nothing but characters an e-mail cannot hold is as good as none;
  // one with markup characters is refused the same way.
  if (name.empty() || EmailLocalPart(name).empty() || NameCarriesMarkup(name)) {
    Warn(3);
    return;
  }
  if (Typed(lm_.p1).empty()) {
    Warn(4);
    return;
  }
  if (name == lm_.user->username) {
    Warn(5);
    return;
  }
  lm_.yeniisim = EmailLocalPart(name);
  renameWithPassword_ = true;
  lm_.DB->UserCheck(name);
}

void AccountFlows::UsernameGuncelle() {
  if (!lm_.auth || !lm_.user || !lm_.DB) return;
  const std::string name = Typed(lm_.u1);
  int warning = 0;
  if (name.empty() || EmailLocalPart(name).empty() || NameCarriesMarkup(name)) {
    warning = 3;
  } else if (name == lm_.user->username) {
    warning = 5;
  }
  if (warning) {
    Warn(warning);
    lm_.auth->userNameIP = lm_.user->username;
    return;
  }
  // The account's e-mail follows the new name too: keep the credential that
  // re-authenticates the move.
  const AccountSettings& cfg = CurrentAccountSettings();
  lm_.auth->eskiUser = cfg.Email(lm_.auth->regUserName);
  lm_.auth->eskPw = cfg.ServicePassword(lm_.auth->passwordIP);
  lm_.yeniisim = EmailLocalPart(name);
  renameWithPassword_ = false;
  lm_.DB->UserCheck(name);
}

void AccountFlows::SignupSuccess(bool isOk) {
  if (!isOk) {
    Warn(2);
    return;
  }
  if (!lm_.auth || !lm_.user) return;
  // The name that was checked and written, whatever the field holds now.
  const std::string name = lm_.DB && !lm_.DB->yeniisim.empty() ? lm_.DB->yeniisim : Typed(lm_.u1);
  const std::string password = Typed(lm_.p1);
  lm_.user->username = name;
  lm_.auth->userNameIP = name;
  // A name-only rename keeps the password when its field is left empty.
  if (renameWithPassword_ || !password.empty()) lm_.auth->passwordIP = password;
  lm_.auth->regUserName = lm_.yeniisim;
  lm_.SaveLogin();
  Clear(lm_.u1);
  Clear(lm_.p1);
  if (lm_.firstLog)
    if (auto* h = lm_.firstLog->GetComponentInChildren<firstLogHandler>(true)) h->UyariKapa();
  if (lm_.user->level >= 10) lm_.RunShared(OperationName<&DBManager::UpdateRoomName>());
  // Move the account's e-mail and password to the new credentials.
  lm_.auth->ReAuth();
}

void AccountFlows::DeleteAccount() {
  if (!lm_.auth || !lm_.DB) return;
  lm_.DB->isUserDeleted = true;
  const AccountSettings& cfg = CurrentAccountSettings();
  lm_.auth->eskiUser = cfg.Email(lm_.auth->regUserName);
  lm_.auth->eskPw = cfg.ServicePassword(lm_.auth->passwordIP);
  lm_.DB->DeleteAccount();
  Defer<&LoginManager::DeleteAccount2>(&lm_, 1.0);
}

void AccountFlows::DeleteAccount2() {
  if (lm_.auth) lm_.auth->ReAuthDelete();
  Defer<&LoginManager::DeleteAccount3>(&lm_, 3.0);
}

void AccountFlows::DeleteAccount3() {
  if (lm_.auth)
    if (auth::AccountService* s = lm_.auth->Service()) s->SignOut();
  if (lm_.user) {
    lm_.user->userId.clear();
    // The deleted player's progress is not the next guest's.
    lm_.user->username.clear();
    lm_.user->level = 0;
    lm_.user->hak = 0;
    lm_.user->duelPoints = lm_.user->duelRecord = lm_.user->duelSeri = lm_.user->duelSayisi = 0;
    lm_.user->maraton = lm_.user->todayR = 0;
    lm_.user->CheckSeviye(true);
  }
  lm_.SaveLogin();
  // Signed out: the next main scene starts a new guest, not this account.
  lm_.LoginStatus = 0;
  lm_.logSuccess = false;
  engine::engine().LoadScene("MainSceneTr");
}

void AccountFlows::TextTemizle() {
  Clear(lm_.u1);
  Clear(lm_.p1);
}

}  // namespace hf
