#include "platform/auth/embedded_accounts.hpp"

#include "platform/auth/account_store.hpp"
#include "platform/auth/state_handlers.hpp"
#include "platform/engine/log.hpp"

#include <sodium.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace hf::auth {

std::string_view ToString(Status s) {
  switch (s) {
    case Status::Cancelled: return "cancelled";
    case Status::Failed: return "failed";
    case Status::Succeeded: return "succeeded";
  }
  // Reached for a value that has no case above, such as an integer cast to Status.
  return "?";
}

// Goes through the virtual CurrentAccount(), so each service gets it without code of its own;
// nobody signed in gives an empty string.
std::string AccountService::CurrentUserId() const {
  auto a = CurrentAccount();
  return a ? a->user_id : std::string();
}

AccountsOptions AccountsOptions::CheapHashForTests() {
  AccountsOptions o;
  const HashCost c = HashCost::Cheapest();
  o.hash_passes = c.passes;
  o.hash_memory_bytes = c.memory_bytes;
  return o;
}

namespace {

// One planned failure, queued by FailNext and used up by the first call that matches it in
// TakeFault.
struct Fault {
  AccountOp op;
  Status status;
  std::string error;
};

// Draws 32 random bytes and returns them as 64 hex digits; the buffer has 65 places because
// sodium_bin2hex also writes a terminating zero.
std::string NewToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}


}  // namespace

// ------------------------------------------------------------ the service

struct EmbeddedAccounts::Impl {
  Impl(std::filesystem::path dir, AccountsOptions o) : data_dir(std::move(dir)), options(std::move(o)) {
    // Later code calls options.clock without checking it, so an empty one is replaced here.
    if (!options.clock) {
      options.clock = [] {
        using namespace std::chrono;
        return static_cast<int64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
      };
    }
  }

  const std::filesystem::path data_dir;
  AccountsOptions options;
  std::string memory_reason;  // set before the service thread starts

  // Service thread only (the store itself is thread-safe).
  std::unique_ptr<AccountStore> store;
  // Empty when there is no session. It outlives `current` for a moment after SignOut(), which is
  // how SignOutNow knows there was somebody to sign out.
  std::string token;
  int64_t signed_in_ms = 0;

  // Guards the queue, in_flight, stopping, current, holding, held and faults. It is not recursive,
  // so it must be released before a handler, completion or task runs.
  mutable std::mutex mutex;
  std::condition_variable wake, idle;
  std::deque<std::function<void()>> queue;
  // Tasks queued plus the one running: two waiting behind a running one make 3. Settle waits for
  // 0.
  size_t in_flight = 0;
  bool stopping = false;
  std::optional<Account> current;
  bool holding = false;
  std::vector<std::function<void()>> held;
  std::vector<Fault> faults;
  StateHandlers handlers;
  std::atomic<bool> persistent{false};
  std::thread thread;

  // ------------------------------------------------------- any thread

  void Enqueue(std::function<void()> task) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(task));
      // Counted under the same lock as the push, so Settle cannot see the task missing from both
      // the queue and the count.
      ++in_flight;
    }
    wake.notify_one();
  }

  std::optional<Account> Current() const {
    std::lock_guard lock(mutex);
    return current;
  }

  // ------------------------------------------------------- service thread

  void Run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        if (queue.empty()) return;
        task = std::move(queue.front());
        queue.pop_front();
      }
      log::RunSafely("accounts: a handler", task);
      std::lock_guard lock(mutex);
      if (--in_flight == 0) idle.notify_all();
    }
  }

  // Runs in the constructor, before the service thread exists. It opens the store and takes over
  // the saved session, or notes why nothing will be kept on disk.
  void Load() {
    const std::filesystem::path where = data_dir.empty() ? std::filesystem::path() : data_dir / options.file_name;
    store = AccountStore::Open(where, HashCost{options.hash_passes, options.hash_memory_bytes});
    if (!store->CanHash()) log::Error("accounts: libsodium cannot start; no password can be checked");
    if (data_dir.empty()) {
      memory_reason = "no data folder";
      return;
    }
    if (!store->IsPersistent()) {
      memory_reason = store->MemoryOnlyReason();
      log::Error("accounts: " + memory_reason + "; running in memory only, the file is left as it was");
      return;
    }
    persistent = true;
    if (auto session = store->DeviceSession()) {
      // A session whose account is not in the store is passed over, and the service starts signed
      // out.
      if (auto account = store->Find(session->user_id)) {
        token = session->token;
        signed_in_ms = session->signed_in_ms;
        std::lock_guard lock(mutex);
        current = *account;
      }
    }
  }

  // Takes the oldest fault that fits `op` and removes it, so each one fails a single call. With
  // SignIn and then Any queued, a Create takes the Any and leaves the SignIn for later.
  std::optional<Fault> TakeFault(AccountOp op) {
    std::lock_guard lock(mutex);
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      if (it->op == op || it->op == AccountOp::Any) {
        Fault f = *it;
        faults.erase(it);
        return f;
      }
    }
    return std::nullopt;
  }

  void Finish(Completion done, AuthResult result) {
    if (!done) return;
    auto run = [done = std::move(done), result = std::move(result)] { done(result); };
    {
      std::lock_guard lock(mutex);
      if (holding) {
        held.push_back(std::move(run));
        return;
      }
    }
    log::RunSafely("accounts: a handler", run);
  }
  void Fail(Completion done, std::string error, Status status = Status::Failed) {
    Finish(std::move(done), AuthResult{status, std::move(error), std::nullopt});
  }
  void Succeed(Completion done, Account user) {
    Finish(std::move(done), AuthResult{Status::Succeeded, {}, std::move(user)});
  }

  // Makes `next` the signed-in account; raises the state event when the
  // account changed.
  void SetCurrent(std::optional<Account> next) {
    bool changed;
    {
      std::lock_guard lock(mutex);
      const std::string before = current ? current->user_id : std::string();
      const std::string after = next ? next->user_id : std::string();
      // Compares user ids, not whole accounts, so signing in again as the same user replaces the
      // account without an event.
      changed = before != after;
      current = std::move(next);
    }
    // Raised after the lock is gone, so that a handler can call CurrentAccount() without deadlock.
    if (changed) RaiseStateChanged();
  }

  void RaiseStateChanged() { handlers.Raise(); }

  // The signed-in account, or the reason there is none.
  std::optional<Account> SignedIn(std::string* error) {
    // Looks the account up in the store again instead of trusting the copy in memory; an id the
    // store no longer has gives kNoSuchUser.
    auto cur = Current();
    if (!cur) {
      *error = texts::kNobody;
      return std::nullopt;
    }
    auto found = store->Find(cur->user_id);
    if (!found) *error = texts::kNoSuchUser;
    return found;
  }

  // The limit itself still counts as recent. With the default 300000 ms, a sign-in at 1000000 is
  // recent up to 1300000 and not at 1300001.
  bool Recent() const { return options.clock() - signed_in_ms <= options.recent_sign_in_ms; }

  // ------------------------------------------------------- the calls

  void Create(std::string email, std::string password, Completion done) {
    if (auto f = TakeFault(AccountOp::Create)) {
      // An injected fault returns before the store is given the password, so it is wiped here.
      sodium_memzero(password.data(), password.size());
      return Fail(std::move(done), f->error, f->status);
    }
    const int64_t now = options.clock();
    NewSession session{NewSession::Kind::Device, NewToken(), now};
    // The session goes in with the new account in one store call, so there is no separate session
    // save that could fail after the account was made.
    auto r = store->Create(std::move(email), std::move(password), now, session);
    if (!r.ok()) return Fail(std::move(done), r.error);
    token = session.token;
    signed_in_ms = now;
    SetCurrent(r.account);
    Succeed(std::move(done), r.account);
  }

  void SignIn(std::string email, std::string password, Completion done) {
    if (auto f = TakeFault(AccountOp::SignIn)) {
      sodium_memzero(password.data(), password.size());
      return Fail(std::move(done), f->error, f->status);
    }
    auto r = store->CheckPassword(std::move(email), std::move(password));
    if (!r.ok()) return Fail(std::move(done), r.error);
    const StoredSession s{r.account.user_id, NewToken(), options.clock(), 0};
    // The session is saved before token, time and account change in memory. If saving fails,
    // whoever was signed in before stays signed in.
    if (!store->PutDeviceSession(s)) return Fail(std::move(done), store->SaveError());
    token = s.token;
    signed_in_ms = s.signed_in_ms;
    SetCurrent(r.account);
    Succeed(std::move(done), r.account);
  }

  void SignOutNow() {
    // A failed save is logged and the sign-out goes on in memory.
    if (!store->ClearDeviceSession()) log::Error("accounts: the sign-out could not be saved: " + store->SaveError());
    // SignOut() has already cleared `current`, so the token is what shows that a session existed.
    // A second sign-out queued right after the first finds neither and raises no event.
    bool had = !token.empty();
    token.clear();
    {
      std::lock_guard lock(mutex);
      had = had || current.has_value();
      current.reset();
    }
    if (had) RaiseStateChanged();
  }

  void Reauthenticate(EmailCredential c, Completion done) {
    if (auto f = TakeFault(AccountOp::Reauthenticate)) {
      sodium_memzero(c.password.data(), c.password.size());
      return Fail(std::move(done), f->error, f->status);
    }
    std::string error;
    auto self = SignedIn(&error);
    if (!self) {
      sodium_memzero(c.password.data(), c.password.size());
      return Fail(std::move(done), error);
    }
    // Checked against the signed-in user's id, so this call cannot switch to another account.
    auto r = store->CheckCredential(self->user_id, std::move(c.email), std::move(c.password));
    if (!r.ok()) return Fail(std::move(done), r.error);
    // Keeps the existing token and renews the time, which makes Recent() true again for the calls
    // that need it. The account is the same, so SetCurrent and its event are not needed.
    const StoredSession s{r.account.user_id, token.empty() ? NewToken() : token, options.clock(), 0};
    if (!store->PutDeviceSession(s)) return Fail(std::move(done), store->SaveError());
    token = s.token;
    signed_in_ms = s.signed_in_ms;
    Succeed(std::move(done), r.account);
  }

  void ChangeEmail(std::string email, Completion done) {
    if (auto f = TakeFault(AccountOp::ChangeEmail)) return Fail(std::move(done), f->error, f->status);
    std::string error;
    auto self = SignedIn(&error);
    if (!self) return Fail(std::move(done), error);
    if (!Recent()) return Fail(std::move(done), texts::kNotRecent);
    auto r = store->ChangeEmail(self->user_id, std::move(email));
    if (!r.ok()) return Fail(std::move(done), r.error);
    {
      std::lock_guard lock(mutex);
      // SignOut() may have cleared `current` from another thread while the store was working;
      // without this check the change would sign the user back in. The id stays the same, so no
      // event is raised.
      if (current && current->user_id == r.account.user_id) current = r.account;
    }
    Succeed(std::move(done), r.account);
  }

  void ChangePassword(std::string password, Completion done) {
    if (auto f = TakeFault(AccountOp::ChangePassword)) {
      sodium_memzero(password.data(), password.size());
      return Fail(std::move(done), f->error, f->status);
    }
    std::string error;
    auto self = SignedIn(&error);
    // Nobody signed in is tested first, so Recent() is asked only when there is an account; `self`
    // then tells below which of the two errors applies.
    if (!self || !Recent()) {
      sodium_memzero(password.data(), password.size());
      return Fail(std::move(done), self ? std::string(texts::kNotRecent) : error);
    }
    auto r = store->ChangePassword(self->user_id, std::move(password));
    if (!r.ok()) return Fail(std::move(done), r.error);
    Succeed(std::move(done), r.account);
  }

  void Delete(Completion done) {
    if (auto f = TakeFault(AccountOp::Delete)) return Fail(std::move(done), f->error, f->status);
    std::string error;
    auto self = SignedIn(&error);
    if (!self) return Fail(std::move(done), error);
    if (!Recent()) return Fail(std::move(done), texts::kNotRecent);
    auto r = store->Erase(self->user_id);
    if (!r.ok()) return Fail(std::move(done), r.error);
    // Cleared before the event. A token left here would make a later SignOutNow raise a second
    // event for the same sign-out.
    token.clear();
    SetCurrent(std::nullopt);
    Succeed(std::move(done), r.account);
  }
};

EmbeddedAccounts::EmbeddedAccounts(std::filesystem::path data_dir, AccountsOptions options)
    : impl_(std::make_unique<Impl>(std::move(data_dir), std::move(options))) {
  // Loaded before the constructor returns, so that CurrentAccount() tells the
  // account of an earlier run from the first call on.
  impl_->Load();
  // Started last: Load() fills fields that belong to this thread from now on.
  impl_->thread = std::thread([this] { impl_->Run(); });
}

EmbeddedAccounts::~EmbeddedAccounts() {
  {
    // Set under the mutex, so the thread cannot test its wait condition, miss the change and then
    // sleep through the notification.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void EmbeddedAccounts::CreateAccount(std::string email, std::string password, Completion done) {
  // The task may use `this` because the destructor joins the thread before impl_ goes away. The
  // lambda is mutable so that its captures can be moved on.
  impl_->Enqueue([this, e = std::move(email), p = std::move(password), d = std::move(done)]() mutable {
    impl_->Create(std::move(e), std::move(p), std::move(d));
  });
}

void EmbeddedAccounts::SignIn(std::string email, std::string password, Completion done) {
  impl_->Enqueue([this, e = std::move(email), p = std::move(password), d = std::move(done)]() mutable {
    impl_->SignIn(std::move(e), std::move(p), std::move(d));
  });
}

void EmbeddedAccounts::SignOut() {
  {
    std::lock_guard lock(impl_->mutex);
    // Cleared right here, so CurrentAccount() is empty as soon as SignOut() returns.
    impl_->current.reset();
  }
  // The saved state and the event follow on the service thread, after the
  // calls made before this one.
  impl_->Enqueue([this] { impl_->SignOutNow(); });
}

std::optional<Account> EmbeddedAccounts::CurrentAccount() const { return impl_->Current(); }

SubscriptionId EmbeddedAccounts::SubscribeStateChanged(StateHandler handler) {
  return impl_->handlers.Add(std::move(handler));
}

void EmbeddedAccounts::Unsubscribe(SubscriptionId id) { impl_->handlers.Remove(id); }

void EmbeddedAccounts::Reauthenticate(EmailCredential credential, Completion done) {
  impl_->Enqueue([this, c = std::move(credential), d = std::move(done)]() mutable {
    impl_->Reauthenticate(std::move(c), std::move(d));
  });
}

void EmbeddedAccounts::ChangeEmail(std::string new_email, Completion done) {
  impl_->Enqueue([this, e = std::move(new_email), d = std::move(done)]() mutable {
    impl_->ChangeEmail(std::move(e), std::move(d));
  });
}

void EmbeddedAccounts::ChangePassword(std::string new_password, Completion done) {
  impl_->Enqueue([this, p = std::move(new_password), d = std::move(done)]() mutable {
    impl_->ChangePassword(std::move(p), std::move(d));
  });
}

void EmbeddedAccounts::DeleteAccount(Completion done) {
  impl_->Enqueue([this, d = std::move(done)]() mutable { impl_->Delete(std::move(d)); });
}

bool EmbeddedAccounts::Settle(std::chrono::milliseconds deadline) {
  // The task that runs the completion is itself counted in in_flight, so waiting here could not
  // reach 0 and would only use up the deadline.
  if (std::this_thread::get_id() == impl_->thread.get_id()) {
    log::Warning("accounts: Settle called from a completion; ignored");
    return false;
  }
  std::unique_lock lock(impl_->mutex);
  if (impl_->idle.wait_for(lock, deadline, [&] { return impl_->in_flight == 0; })) return true;
  lock.unlock();
  log::Warning("accounts: calls still in flight after " + std::to_string(deadline.count()) + " ms");
  return false;
}

// The calls made so far finish (the destructor waits for the rest).
void EmbeddedAccounts::Shutdown(std::chrono::milliseconds deadline) { Settle(deadline); }

void EmbeddedAccounts::HoldCompletions(bool hold) {
  std::lock_guard lock(impl_->mutex);
  // Turning this off does not run what is already held; that takes ReleaseHeld(), and until then
  // newer completions run ahead of the held ones.
  impl_->holding = hold;
}

void EmbeddedAccounts::ReleaseHeld() {
  impl_->Enqueue([this] {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(impl_->mutex);
      now.swap(impl_->held);
    }
    for (const auto& fn : now) log::RunSafely("accounts: a handler", fn);
  });
}

std::size_t EmbeddedAccounts::HeldCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->held.size();
}

void EmbeddedAccounts::FailNext(AccountOp op, Status status, std::string error) {
  std::lock_guard lock(impl_->mutex);
  // Faults add up in the order given; see TakeFault for how they are matched.
  impl_->faults.push_back({op, status, std::move(error)});
}

bool EmbeddedAccounts::IsPersistent() {
  return impl_->persistent.load();
}

std::string EmbeddedAccounts::MemoryOnlyReason() const {
  return impl_->persistent.load() ? std::string() : impl_->memory_reason;
}

}  // namespace hf::auth
