// The database component's first run: readiness, the two roots, the server
// time with the day keys, and the published version.
#include <ctime>

#include "core/auth_manager.hpp"
#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/services.hpp"
#include "core/user_data.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

namespace hf {

std::string DBManager::DayKey(int64_t millis, int daysBack) {
  std::time_t now = static_cast<std::time_t>(millis / 1000);
  std::tm local{};
  localtime_r(&now, &local);
  if (daysBack != 0) {
    // Whole days back in local time, through noon so that a daylight-saving
    // change never skips or repeats a date.
    local.tm_mday -= daysBack;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    std::time_t back = std::mktime(&local);
    localtime_r(&back, &local);
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  return buf;
}

void DBManager::Start() {
  if (started) return;
  started = true;
  StartRoutine(Initialise());
}

engine::Routine DBManager::Initialise() {
  db::Database* d = database();
  if (!d) {
    log::Error("Database: no service");
    co_return;
  }
  auto answer = std::make_shared<std::optional<db::ReadyResult>>();
  auto lock = std::make_shared<std::mutex>();
  d->CheckReady([answer, lock](const db::ReadyResult& r) {
    std::lock_guard g(*lock);
    *answer = r;
  });
  for (;;) {
    {
      std::lock_guard g(*lock);
      if (answer->has_value()) break;
    }
    co_await engine::NextFrame{};
  }
  db::ReadyResult ready;
  {
    std::lock_guard g(*lock);
    ready = **answer;
  }
  if (ready.status != db::Readiness::Available) {
    log::Error("Database not available: " + std::string(db::ToString(ready.status)) +
               (ready.detail.empty() ? "" : " (" + ready.detail + ")"));
    co_return;
  }
  timeDatabase = d->Ref("TimeSetter");
  appDatabase = d->Ref("Main");
  rootsOpen = true;
  // Sign-in events, from now on and once for the account already signed in.
  if (auth::AccountService* accounts = services().accounts) {
    engine::Ref<DBManager> self(this);
    signInService_ = accounts;
    signInSubscription_ = accounts->SubscribeStateChanged([self, frames = frames_] {
      // Raised on the service's thread: the handler runs on the frame thread.
      frames->Post([self] {
        if (self) self->AuthStateChanged();
      });
    });
  }
  AuthStateChanged();
  if (onRootsOpen) onRootsOpen();
  setTimeNew();
}

void DBManager::AuthStateChanged() {
  auth::AccountService* accounts = services().accounts;
  std::optional<auth::Account> cur = accounts ? accounts->CurrentAccount() : std::nullopt;
  if (cur == userx) return;
  const bool signedIn = cur.has_value() && cur->IsValid();
  const bool wasSignedIn = userx.has_value();
  userx = cur;
  if (!signedIn) {
    // The service ended the session (expired, revoked): the player signs in
    // again with the saved credentials, not as a new guest. A deletion's own
    // sign-out is left to the scene it ends in.
    if (wasSignedIn && !isUserDeleted && events.sessionEnded) events.sessionEnded();
    return;
  }
  if (UserData* u = UserData::Instance()) u->userId = cur->user_id;
  if (events.signedIn) events.signedIn();
}

void DBManager::OnSingletonDestroy() {
  if (signInService_ && signInSubscription_ && services().accounts == signInService_)
    signInService_->Unsubscribe(signInSubscription_);
  signInSubscription_ = 0;
  signInService_ = nullptr;
}

void DBManager::ResetForTests() {
  Singleton<DBManager>::ResetForTests();
  AuthManager::ResetForTests();
}

void DBManager::setTimeNew() {
  if (!rootsOpen) return;
  db::Reference time = timeDatabase.Child("Time");
  time.Set(db::ServerTimestamp());
  time.Get([this](const db::ReadResult& r) {
    if (!r.ok()) {
      log::Info("faulted");
      return;
    }
    const db::Value& v = r.snapshot.GetValue();
    std::string text = db::ToText(v);
    char* end = nullptr;
    long long ms = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') {
      log::Warning("Server time is not a number: " + text);
      return;
    }
    // Made here, kept by the frame thread: every reader of the day keys runs
    // there, so they change only when the frame takes them.
    std::vector<std::string> back(5);
    for (int i = 0; i < 5; ++i) back[i] = DayKey(ms, i + 1);
    ToFrame([this, ms, today = DayKey(ms, 0), back = std::move(back)]() mutable {
      tarih = ms;
      todaysDate = std::move(today);
      days = std::move(back);
      DBready = true;
      if (events.daysKnown) events.daysKnown();
    });
  });
  appDatabase.Child("Settings").Get([this](const db::ReadResult& r) {
    if (!r.ok()) {
      log::Info("faulted");
      return;
    }
    std::string version = db::ToText(r.snapshot.Child("Versiyon").GetValue());
    std::lock_guard lock(listsLock);
    currentVersion = version;
  });
  if (LoginManager::instance) LoginManager::instance->isLogComplete = true;
}

}  // namespace hf
