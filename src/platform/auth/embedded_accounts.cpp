#include "platform/auth/embedded_accounts.hpp"

#include "platform/database/sqlite.hpp"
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
  return "?";
}

std::string AccountService::CurrentUserId() const {
  auto a = CurrentAccount();
  return a ? a->user_id : std::string();
}

AccountsOptions AccountsOptions::CheapHashForTests() {
  AccountsOptions o;
  o.hash_passes = crypto_pwhash_OPSLIMIT_MIN;
  o.hash_memory_bytes = crypto_pwhash_MEMLIMIT_MIN;
  return o;
}

namespace {

// The texts a hosted service gives for the same cases.
constexpr const char* kBadEmail = "The email address is badly formatted.";
constexpr const char* kWeakPassword = "The given password is invalid. Password should be at least 6 characters.";
constexpr const char* kEmailInUse = "The email address is already in use by another account.";
constexpr const char* kNoSuchUser =
    "There is no user record corresponding to this identifier. The user may have been deleted.";
constexpr const char* kWrongPassword = "The password is invalid or the user does not have a password.";
constexpr const char* kNobody = "No user is currently signed in.";
constexpr const char* kOtherUser = "The supplied credentials do not correspond to the previously signed in user.";
constexpr const char* kNotRecent =
    "This operation is sensitive and requires recent authentication. Log in again before retrying this request.";

constexpr size_t kMinPassword = 6;
constexpr int kSchemaVersion = 1;

struct Record {
  std::string user_id;
  std::string email;
  std::string hash;
  int64_t created_ms = 0;
};

struct Session {
  std::string user_id;
  std::string token;
  int64_t signed_in_ms = 0;
};

struct Fault {
  AccountOp op;
  Status status;
  std::string error;
};

void Wipe(std::string& s) {
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

// Clears a password on every way out of a call.
struct WipeOnExit {
  std::string& text;
  ~WipeOnExit() { Wipe(text); }
};

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool PlausibleEmail(const std::string& email) {
  if (email.size() > 254) return false;
  const size_t at = email.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= email.size()) return false;
  if (email.find('@', at + 1) != std::string::npos) return false;
  for (char c : email) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::string RandomText(size_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out(n, 'x');
  for (auto& c : out) c = kAlphabet[randombytes_uniform(62)];
  return out;
}

std::string NewToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// ------------------------------------------------------------ the file

class AccountFile {
 public:
  static std::unique_ptr<AccountFile> Open(const std::filesystem::path& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<AccountFile> {
      if (error) *error = why;
      return nullptr;
    };
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::string why;
    auto db = sqlite::Connection::Open(path, &why);
    if (!db) return fail("cannot open " + path.string() + ": " + why);
    const std::string name = path.string();
    if (!db->Exec("PRAGMA locking_mode=EXCLUSIVE")) return fail(name + ": " + db->Error());
    auto mode = db->Pragma("PRAGMA journal_mode=WAL");
    if (!mode) return fail(name + " is not a usable database: " + db->Error());
    if (*mode != "wal") return fail(name + ": cannot use the write-ahead log");
    if (!db->Exec("PRAGMA synchronous=FULL") || !db->Exec("PRAGMA secure_delete=ON"))
      return fail(name + ": " + db->Error());
    auto version = db->Pragma("PRAGMA user_version");
    if (!version) return fail(name + " is not a usable database: " + db->Error());
    if (std::strtol(version->c_str(), nullptr, 10) > kSchemaVersion)
      return fail(name + " was written by a newer version");
    if (!db->Exec("BEGIN IMMEDIATE")) return fail(name + " is in use by another process or damaged: " + db->Error());
    const bool schema =
        db->Exec("CREATE TABLE IF NOT EXISTS accounts(user_id TEXT PRIMARY KEY NOT NULL, email TEXT NOT NULL UNIQUE,"
                 " password_hash TEXT NOT NULL, created_ms INTEGER NOT NULL)") &&
        db->Exec("CREATE TABLE IF NOT EXISTS session(slot INTEGER PRIMARY KEY CHECK (slot = 1),"
                 " user_id TEXT NOT NULL, token TEXT NOT NULL, signed_in_ms INTEGER NOT NULL)") &&
        db->Exec("PRAGMA user_version=" + std::to_string(kSchemaVersion)) && db->Exec("COMMIT");
    if (!schema) {
      const std::string e = db->Error();
      db->Exec("ROLLBACK");
      return fail(name + ": cannot create the tables: " + e);
    }
    std::unique_ptr<AccountFile> f(new AccountFile());
    f->begin_ = db->Prepare("BEGIN IMMEDIATE");
    f->commit_ = db->Prepare("COMMIT");
    f->rollback_ = db->Prepare("ROLLBACK");
    f->select_accounts_ = db->Prepare("SELECT user_id, email, password_hash, created_ms FROM accounts");
    f->select_session_ = db->Prepare("SELECT user_id, token, signed_in_ms FROM session WHERE slot = 1");
    f->insert_ = db->Prepare("INSERT INTO accounts(user_id, email, password_hash, created_ms) VALUES(?1, ?2, ?3, ?4)");
    f->put_session_ = db->Prepare("INSERT OR REPLACE INTO session(slot, user_id, token, signed_in_ms) VALUES(1, ?1, ?2, ?3)");
    f->clear_session_ = db->Prepare("DELETE FROM session");
    f->set_email_ = db->Prepare("UPDATE accounts SET email = ?2 WHERE user_id = ?1");
    f->set_hash_ = db->Prepare("UPDATE accounts SET password_hash = ?2 WHERE user_id = ?1");
    f->erase_ = db->Prepare("DELETE FROM accounts WHERE user_id = ?1");
    if (!f->begin_ || !f->commit_ || !f->rollback_ || !f->select_accounts_ || !f->select_session_ || !f->insert_ ||
        !f->put_session_ || !f->clear_session_ || !f->set_email_ || !f->set_hash_ || !f->erase_)
      return fail(name + ": cannot prepare statements: " + db->Error());
    f->db_ = std::move(db);
    return f;
  }

  ~AccountFile() {
    // Statements before the connection.
    for (auto* s : {&begin_, &commit_, &rollback_, &select_accounts_, &select_session_, &insert_, &put_session_,
                    &clear_session_, &set_email_, &set_hash_, &erase_})
      *s = sqlite::Statement();
  }

  bool Load(std::vector<Record>& records, std::optional<Session>& session, std::string* error) {
    while (select_accounts_.Step()) {
      records.push_back({select_accounts_.Text(0), select_accounts_.Text(1), select_accounts_.Text(2),
                         select_accounts_.Integer(3)});
    }
    bool ok = select_accounts_.ok();
    select_accounts_.Reset();
    if (ok && select_session_.Step()) {
      session = Session{select_session_.Text(0), select_session_.Text(1), select_session_.Integer(2)};
    }
    ok = ok && select_session_.ok();
    select_session_.Reset();
    if (!ok && error) *error = db_->Error();
    return ok;
  }

  bool Create(const Record& r, const Session& s) {
    return InTransaction([&] {
      return insert_.Bind(1, r.user_id).Bind(2, r.email).Bind(3, r.hash).Bind(4, r.created_ms).Run() && Put(s);
    });
  }
  bool PutSession(const Session& s) { return InTransaction([&] { return Put(s); }); }
  bool ClearSession() { return InTransaction([&] { return clear_session_.Run(); }); }
  bool SetEmail(const std::string& id, const std::string& email) {
    return InTransaction([&] { return set_email_.Bind(1, id).Bind(2, email).Run(); });
  }
  bool SetHash(const std::string& id, const std::string& hash) {
    return InTransaction([&] { return set_hash_.Bind(1, id).Bind(2, hash).Run(); });
  }
  bool Erase(const std::string& id) {
    return InTransaction([&] { return erase_.Bind(1, id).Run() && clear_session_.Run(); });
  }
  std::string Error() const { return error_.empty() ? db_->Error() : error_; }

 private:
  AccountFile() = default;

  bool Put(const Session& s) { return put_session_.Bind(1, s.user_id).Bind(2, s.token).Bind(3, s.signed_in_ms).Run(); }

  template <typename F>
  bool InTransaction(F&& body) {
    error_.clear();
    if (!begin_.Run()) {
      error_ = db_->Error();
      return false;
    }
    if (body() && commit_.Run()) return true;
    error_ = db_->Error();
    rollback_.Run();
    return false;
  }

  std::unique_ptr<sqlite::Connection> db_;
  sqlite::Statement begin_, commit_, rollback_, select_accounts_, select_session_, insert_, put_session_,
      clear_session_, set_email_, set_hash_, erase_;
  std::string error_;
};

void RunSafely(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    log::Error(std::string("accounts: a handler failed: ") + e.what());
  } catch (...) {
    log::Error("accounts: a handler failed");
  }
}

}  // namespace

// ------------------------------------------------------------ the service

struct EmbeddedAccounts::Impl {
  Impl(std::filesystem::path dir, AccountsOptions o) : data_dir(std::move(dir)), options(std::move(o)) {
    if (!options.clock) {
      options.clock = [] {
        using namespace std::chrono;
        return static_cast<int64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
      };
    }
  }

  const std::filesystem::path data_dir;
  AccountsOptions options;

  // Service thread only.
  std::unique_ptr<AccountFile> file;
  std::unordered_map<std::string, Record> by_id;
  std::unordered_map<std::string, std::string> id_by_email;
  std::string token;
  int64_t signed_in_ms = 0;
  bool sodium_ready = false;

  mutable std::mutex mutex;
  std::condition_variable wake, idle;
  std::deque<std::function<void()>> queue;
  size_t in_flight = 0;
  bool stopping = false;
  std::optional<Account> current;
  bool holding = false;
  std::vector<std::function<void()>> held;
  std::vector<Fault> faults;
  std::map<SubscriptionId, StateHandler> handlers;
  SubscriptionId next_subscription = 1;
  std::atomic<bool> persistent{false};
  std::thread thread;

  // ------------------------------------------------------- any thread

  void Enqueue(std::function<void()> task) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(task));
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
      RunSafely(task);
      std::lock_guard lock(mutex);
      if (--in_flight == 0) idle.notify_all();
    }
  }

  void Load() {
    sodium_ready = sodium_init() >= 0;
    if (!sodium_ready) log::Error("accounts: libsodium cannot start; no password can be checked");
    if (!data_dir.empty()) {
      std::string error;
      const auto where = data_dir / options.file_name;
      file = AccountFile::Open(where, &error);
      std::vector<Record> records;
      std::optional<Session> session;
      if (!file) {
        log::Error("accounts: " + error + "; running in memory only");
      } else if (!file->Load(records, session, &error)) {
        log::Error("accounts: " + where.string() + " is damaged (" + error +
                   "); running in memory only, the file is left as it was");
        file.reset();
        records.clear();
        session.reset();
      } else {
        persistent = true;
      }
      for (auto& r : records) {
        id_by_email[r.email] = r.user_id;
        by_id[r.user_id] = std::move(r);
      }
      if (session) {
        auto it = by_id.find(session->user_id);
        if (it != by_id.end()) {
          token = session->token;
          signed_in_ms = session->signed_in_ms;
          std::lock_guard lock(mutex);
          current = Account{it->second.user_id, it->second.email};
        }
      }
    }
  }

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
    RunSafely(run);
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
      changed = before != after;
      current = std::move(next);
    }
    if (changed) RaiseStateChanged();
  }

  void RaiseStateChanged() {
    std::vector<StateHandler> now;
    {
      std::lock_guard lock(mutex);
      for (const auto& [id, h] : handlers) now.push_back(h);
    }
    for (const auto& h : now) RunSafely(h);
  }

  bool Hash(const std::string& password, std::string* out) {
    if (!sodium_ready) return false;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), options.hash_passes, options.hash_memory_bytes,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
      return false;
    *out = hash;
    return true;
  }

  bool Verify(const Record& r, const std::string& password) {
    return sodium_ready &&
           crypto_pwhash_str_verify(r.hash.c_str(), password.data(), password.size()) == 0;
  }

  const Record* SignedIn(std::string* error) {
    auto cur = Current();
    if (!cur) {
      *error = kNobody;
      return nullptr;
    }
    auto it = by_id.find(cur->user_id);
    if (it == by_id.end()) {
      *error = kNoSuchUser;
      return nullptr;
    }
    return &it->second;
  }

  bool Recent() const { return options.clock() - signed_in_ms <= options.recent_sign_in_ms; }

  std::string SaveError() const { return "The account store could not save the change: " + file->Error(); }

  // ------------------------------------------------------- the calls

  void Create(std::string email, std::string password, Completion done) {
    WipeOnExit wipe{password};
    if (auto f = TakeFault(AccountOp::Create)) return Fail(std::move(done), f->error, f->status);
    email = LowerAscii(std::move(email));
    if (!PlausibleEmail(email)) return Fail(std::move(done), kBadEmail);
    if (password.size() < kMinPassword) return Fail(std::move(done), kWeakPassword);
    if (id_by_email.count(email)) return Fail(std::move(done), kEmailInUse);
    Record r;
    if (!Hash(password, &r.hash)) return Fail(std::move(done), "The password could not be protected.");
    do {
      r.user_id = RandomText(28);
    } while (by_id.count(r.user_id));
    r.email = email;
    r.created_ms = options.clock();
    Session s{r.user_id, NewToken(), r.created_ms};
    if (file && !file->Create(r, s)) return Fail(std::move(done), SaveError());
    token = s.token;
    signed_in_ms = s.signed_in_ms;
    const Account account{r.user_id, r.email};
    id_by_email[r.email] = r.user_id;
    by_id[r.user_id] = std::move(r);
    SetCurrent(account);
    Succeed(std::move(done), account);
  }

  void SignIn(std::string email, std::string password, Completion done) {
    WipeOnExit wipe{password};
    if (auto f = TakeFault(AccountOp::SignIn)) return Fail(std::move(done), f->error, f->status);
    email = LowerAscii(std::move(email));
    if (!PlausibleEmail(email)) return Fail(std::move(done), kBadEmail);
    auto id = id_by_email.find(email);
    if (id == id_by_email.end()) return Fail(std::move(done), kNoSuchUser);
    Record& r = by_id.at(id->second);
    if (!Verify(r, password)) return Fail(std::move(done), kWrongPassword);
    if (crypto_pwhash_str_needs_rehash(r.hash.c_str(), options.hash_passes, options.hash_memory_bytes) != 0) {
      std::string hash;
      if (Hash(password, &hash) && (!file || file->SetHash(r.user_id, hash))) r.hash = hash;
    }
    Session s{r.user_id, NewToken(), options.clock()};
    if (file && !file->PutSession(s)) return Fail(std::move(done), SaveError());
    token = s.token;
    signed_in_ms = s.signed_in_ms;
    const Account account{r.user_id, r.email};
    SetCurrent(account);
    Succeed(std::move(done), account);
  }

  void SignOutNow() {
    if (file && !file->ClearSession()) log::Error("accounts: the sign-out could not be saved: " + file->Error());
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
    WipeOnExit wipe{c.password};
    if (auto f = TakeFault(AccountOp::Reauthenticate)) return Fail(std::move(done), f->error, f->status);
    std::string error;
    const Record* r = SignedIn(&error);
    if (!r) return Fail(std::move(done), error);
    const std::string email = LowerAscii(std::move(c.email));
    auto id = id_by_email.find(email);
    if (id == id_by_email.end()) return Fail(std::move(done), kNoSuchUser);
    if (id->second != r->user_id) return Fail(std::move(done), kOtherUser);
    if (!Verify(*r, c.password)) return Fail(std::move(done), kWrongPassword);
    Session s{r->user_id, token.empty() ? NewToken() : token, options.clock()};
    if (file && !file->PutSession(s)) return Fail(std::move(done), SaveError());
    token = s.token;
    signed_in_ms = s.signed_in_ms;
    Succeed(std::move(done), Account{r->user_id, r->email});
  }

  void ChangeEmail(std::string email, Completion done) {
    if (auto f = TakeFault(AccountOp::ChangeEmail)) return Fail(std::move(done), f->error, f->status);
    std::string error;
    const Record* r = SignedIn(&error);
    if (!r) return Fail(std::move(done), error);
    if (!Recent()) return Fail(std::move(done), kNotRecent);
    email = LowerAscii(std::move(email));
    if (!PlausibleEmail(email)) return Fail(std::move(done), kBadEmail);
    auto taken = id_by_email.find(email);
    if (taken != id_by_email.end() && taken->second != r->user_id) return Fail(std::move(done), kEmailInUse);
    const std::string id = r->user_id;
    if (file && !file->SetEmail(id, email)) return Fail(std::move(done), SaveError());
    Record& rec = by_id.at(id);
    id_by_email.erase(rec.email);
    rec.email = email;
    id_by_email[email] = id;
    const Account account{id, email};
    {
      std::lock_guard lock(mutex);
      if (current && current->user_id == id) current = account;
    }
    Succeed(std::move(done), account);
  }

  void ChangePassword(std::string password, Completion done) {
    WipeOnExit wipe{password};
    if (auto f = TakeFault(AccountOp::ChangePassword)) return Fail(std::move(done), f->error, f->status);
    std::string error;
    const Record* r = SignedIn(&error);
    if (!r) return Fail(std::move(done), error);
    if (!Recent()) return Fail(std::move(done), kNotRecent);
    if (password.size() < kMinPassword) return Fail(std::move(done), kWeakPassword);
    std::string hash;
    if (!Hash(password, &hash)) return Fail(std::move(done), "The password could not be protected.");
    if (file && !file->SetHash(r->user_id, hash)) return Fail(std::move(done), SaveError());
    by_id.at(r->user_id).hash = hash;
    Succeed(std::move(done), Account{r->user_id, r->email});
  }

  void Delete(Completion done) {
    if (auto f = TakeFault(AccountOp::Delete)) return Fail(std::move(done), f->error, f->status);
    std::string error;
    const Record* r = SignedIn(&error);
    if (!r) return Fail(std::move(done), error);
    if (!Recent()) return Fail(std::move(done), kNotRecent);
    const Account gone{r->user_id, r->email};
    if (file && !file->Erase(gone.user_id)) return Fail(std::move(done), SaveError());
    id_by_email.erase(gone.email);
    by_id.erase(gone.user_id);
    token.clear();
    SetCurrent(std::nullopt);
    Succeed(std::move(done), gone);
  }
};

EmbeddedAccounts::EmbeddedAccounts(std::filesystem::path data_dir, AccountsOptions options)
    : impl_(std::make_unique<Impl>(std::move(data_dir), std::move(options))) {
  // Loaded before the constructor returns, so that CurrentAccount() tells the
  // account of an earlier run from the first call on.
  impl_->Load();
  impl_->thread = std::thread([this] { impl_->Run(); });
}

EmbeddedAccounts::~EmbeddedAccounts() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void EmbeddedAccounts::CreateAccount(std::string email, std::string password, Completion done) {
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
    impl_->current.reset();
  }
  // The saved state and the event follow on the service thread, after the
  // calls made before this one.
  impl_->Enqueue([this] { impl_->SignOutNow(); });
}

std::optional<Account> EmbeddedAccounts::CurrentAccount() const { return impl_->Current(); }

SubscriptionId EmbeddedAccounts::SubscribeStateChanged(StateHandler handler) {
  std::lock_guard lock(impl_->mutex);
  const SubscriptionId id = impl_->next_subscription++;
  impl_->handlers[id] = std::move(handler);
  return id;
}

void EmbeddedAccounts::Unsubscribe(SubscriptionId id) {
  std::lock_guard lock(impl_->mutex);
  impl_->handlers.erase(id);
}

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

void EmbeddedAccounts::Settle() {
  if (std::this_thread::get_id() == impl_->thread.get_id()) {
    log::Warning("accounts: Settle called from a completion; ignored");
    return;
  }
  std::unique_lock lock(impl_->mutex);
  impl_->idle.wait(lock, [&] { return impl_->in_flight == 0; });
}

void EmbeddedAccounts::HoldCompletions(bool hold) {
  std::lock_guard lock(impl_->mutex);
  impl_->holding = hold;
}

void EmbeddedAccounts::ReleaseHeld() {
  impl_->Enqueue([this] {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(impl_->mutex);
      now.swap(impl_->held);
    }
    for (const auto& fn : now) RunSafely(fn);
  });
}

std::size_t EmbeddedAccounts::HeldCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->held.size();
}

void EmbeddedAccounts::FailNext(AccountOp op, Status status, std::string error) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.push_back({op, status, std::move(error)});
}

bool EmbeddedAccounts::IsPersistent() {
  return impl_->persistent.load();
}

}  // namespace hf::auth
