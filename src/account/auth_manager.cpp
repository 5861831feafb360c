#include "core/auth_manager.hpp"

#include "account/credentials.hpp"
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/services.hpp"
#include "core/user_data.hpp"
#include "platform/auth/account_service.hpp"
#include "platform/auth/account_store.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

// The local part of `email` when it is one of ours, else nothing.
std::optional<std::string> LocalPartOf(const std::string& email) {
  const std::string& domain = CurrentAccountSettings().EmailDomain;
  // The size test comes first because the subtraction is unsigned and would wrap for a short
  // address. With a 17-character domain, a 20-character address is compared from offset 3 and
  // yields its first 3 characters.
  if (email.size() < domain.size() || email.compare(email.size() - domain.size(), domain.size(), domain) != 0)
    return std::nullopt;
  return email.substr(0, email.size() - domain.size());
}

void LogOutcome(const char* what, const auth::AuthResult& r) {
  switch (r.status) {
    case auth::Status::Succeeded:
      log::Info(std::string(what) + ": ok");
      break;
    case auth::Status::Cancelled:
      log::Info(std::string(what) + ": canceled");
      break;
    case auth::Status::Failed:
      log::Info(std::string(what) + ": " + r.error);
      break;
  }
}

}  // namespace

// The names registered here are also the strings passed to Invoke further down, so a rename has to
// change both places.
AuthManager::AuthManager() : frames_(&engine::engine().Queue()) {
  Operation("Signup", [this] { Signup(); });
  Operation("Login", [this] { Login(); });
  Operation("ReAuth", [this] { ReAuth(); });
  Operation("UpdateProfile", [this] { UpdateProfile(); });
  Operation("Update2", [this] { Update2(); });
  Operation("ReAuthDelete", [this] { ReAuthDelete(); });
  Operation("DeleteProfile", [this] { DeleteProfile(); });
}

void AuthManager::Start() {
  auth = services().accounts;
  DB = DBManager::Instance();
  user = UserData::Instance();
}

// Before Start has filled the cached pointer, or when Start found no service, this asks the
// registry again, so callers must still test the result for null.
auth::AccountService* AuthManager::Service() const { return auth ? auth : services().accounts; }

// The task may hold a raw pointer to this component. The reference travels with it and is tested
// on the frame thread, so a task that arrives after the component is gone is dropped.
void AuthManager::OnFrame(std::function<void()> task) {
  engine::Ref<AuthManager> self(this);
  frames_->Post([self, task = std::move(task)] {
    if (self) task();
  });
}

void AuthManager::Signup() {
  auth::AccountService* s = Service();
  if (!s) {
    log::Info("Signup: no account service");
    return;
  }
  const AccountSettings& cfg = CurrentAccountSettings();
  ++pendingSignups_;
  s->CreateAccount(cfg.Email(regUserName), cfg.ServicePassword(passwordIP), [this](const auth::AuthResult& r) {
    --pendingSignups_;
    if (r.status == auth::Status::Cancelled) return;
    if (!r.ok()) {
      log::Info("Signup failed: " + r.error);
      OnFrame([error = r.error] {
        if (LoginManager::instance) LoginManager::instance->SignupFailed(error);
      });
      return;
    }
    const std::string uid = r.user ? r.user->user_id : std::string();
    OnFrame([this, uid] {
      UserData* u = UserData::Instance();
      if (!u) return;
      u->userId = uid;
      // The credentials go to the save file as soon as the account holds
      // them, before anything relies on the account.
      if (LoginManager::instance) {
        LoginManager::instance->SignupSucceeded();
        LoginManager::instance->SaveLogin();
        LoginManager::instance->LoginStatus = 2;
      }
      if (DBManager* db = DBManager::Instance()) db->CreateUser(userNameIP);
    });
  });
}

void AuthManager::Login() {
  auth::AccountService* s = Service();
  if (!s) {
    log::Info("Login: no account service");
    return;
  }
  const AccountSettings& cfg = CurrentAccountSettings();
  // Unlike Signup, a successful sign-in takes the user id from the service and loads the existing
  // record instead of creating one.
  s->SignIn(cfg.Email(regUserName), cfg.ServicePassword(passwordIP), [this, s](const auth::AuthResult& r) {
    if (r.status == auth::Status::Cancelled) {
      log::Info("canceled");
      return;
    }
    if (!r.ok()) {
      log::Info("Login hatası!! " + r.error);
      OnFrame([this] {
        if (LoginManager::instance) LoginManager::instance->LoginStatus = 4;
        UserData* u = UserData::Instance();
        userNameIP = u ? u->username : std::string();
        passwordIP = eskPw;
        regUserName = eskiUser;
      });
      return;
    }
    const std::string uid = s->CurrentUserId();
    OnFrame([uid] {
      UserData* u = UserData::Instance();
      if (!u) return;
      u->userId = uid;
      if (DBManager* db = DBManager::Instance()) db->GetUserInformation();
    });
  });
}

void AuthManager::LoginSaved() {
  auth::AccountService* s = Service();
  if (!s) {
    log::Info("LoginSaved: no account service");
    return;
  }
  const AccountSettings& cfg = CurrentAccountSettings();
  s->SignIn(cfg.Email(regUserName), cfg.ServicePassword(passwordIP), [this, s](const auth::AuthResult& r) {
    if (r.ok()) {
      const std::string uid = s->CurrentUserId();
      OnFrame([this, uid] {
        ++savedSignIns_;
        if (UserData* u = UserData::Instance()) u->userId = uid;
        if (DBManager* db = DBManager::Instance()) db->GetUserInformation();
        if (LoginManager::instance) LoginManager::instance->SavedSignInDone(true, false);
      });
      return;
    }
    // Only the service's answer about the credentials themselves is a
    // refusal; a network failure, a timeout or a limit says nothing of them.
    const bool refused = r.status == auth::Status::Failed &&
                         (r.error == auth::texts::kWrongPassword || r.error == auth::texts::kNoSuchUser);
    log::Info(std::string("saved sign-in ") + (refused ? "refused: " : "failed: ") + r.error);
    OnFrame([refused] {
      if (LoginManager::instance) LoginManager::instance->SavedSignInDone(false, refused);
    });
  });
}

void AuthManager::ReAuth() {
  if (auth::AccountService* s = Service())
    s->Reauthenticate({eskiUser, eskPw}, [](const auth::AuthResult& r) { LogOutcome("ReAuth", r); });
  Defer<&AuthManager::UpdateProfile>(this, 1.0);
}

void AuthManager::UpdateProfile() {
  auth::AccountService* s = Service();
  if (!s) return;
  std::optional<auth::Account> cur = s->CurrentAccount();
  // The local part the move replaces: the one re-authenticated with, as kept.
  movedFromLocal_ = LocalPartOf(eskiUser).value_or(cur ? LocalPartOf(cur->email).value_or(regUserName) : regUserName);
  const std::string target = regUserName;
  s->ChangeEmail(CurrentAccountSettings().Email(regUserName), [this, target](const auth::AuthResult& r) {
    LogOutcome("UpdateProfile", r);
    if (r.ok() || r.status == auth::Status::Cancelled) return;
    // The account keeps its e-mail: so do the kept credentials.
    OnFrame([this, target] {
      if (regUserName != target) return;
      regUserName = movedFromLocal_;
      if (LoginManager::instance) LoginManager::instance->SaveLogin();
    });
  });
  Defer<&AuthManager::Update2>(this, 1.0);
}

void AuthManager::Update2() {
  auth::AccountService* s = Service();
  if (!s) return;
  const std::string& suffix = CurrentAccountSettings().PasswordSuffix;
  // Cuts the suffix by length alone: a 14-character eskPw with a 6-character suffix leaves the
  // first 8. A shorter eskPw is kept whole.
  movedFromPassword_ = eskPw.size() >= suffix.size() ? eskPw.substr(0, eskPw.size() - suffix.size()) : eskPw;
  const std::string target = passwordIP;
  s->ChangePassword(CurrentAccountSettings().ServicePassword(passwordIP), [this, target](const auth::AuthResult& r) {
    LogOutcome("Update2", r);
    if (r.ok() || r.status == auth::Status::Cancelled) return;
    // Mirrors the e-mail rollback in UpdateProfile: the old password returns to the field and is
    // saved, unless another one was entered meanwhile.
    OnFrame([this, target] {
      if (passwordIP != target) return;
      passwordIP = movedFromPassword_;
      if (LoginManager::instance) LoginManager::instance->SaveLogin();
    });
  });
}

void AuthManager::ReAuthDelete() {
  if (auth::AccountService* s = Service())
    s->Reauthenticate({eskiUser, eskPw}, [](const auth::AuthResult& r) { LogOutcome("ReAuthDelete", r); });
  Defer<&AuthManager::DeleteProfile>(this, 1.0);
}

void AuthManager::DeleteProfile() {
  auth::AccountService* s = Service();
  // Without a signed-in account there is nothing to delete, and the service is not called.
  if (!s || !s->CurrentAccount()) return;
  s->DeleteAccount([](const auth::AuthResult& r) { LogOutcome("DeleteProfile", r); });
}

void AuthManager::Inspect(engine::Inspector& out) const {
  out.Field("userNameIP", userNameIP);
  // The passwords are never shown: only whether one is held.
  out.Field("passwordIP", passwordIP.empty() ? "" : "********");
  out.Field("regUserName", regUserName);
  out.Field("eskiUser", eskiUser);
  out.Field("eskPw", eskPw.empty() ? "" : "********");
  out.Field("signedIn", Service() && Service()->CurrentAccount().has_value());
  out.Field("savedSignIns", savedSignIns_);
}

}  // namespace hf
