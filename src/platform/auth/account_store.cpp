#include "platform/auth/account_store.hpp"

#include "platform/database/sqlite.hpp"

#include <sodium.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace hf::auth {

// Uses libsodium's own lower limits for crypto_pwhash; it refuses to hash with less than these.
HashCost HashCost::Cheapest() {
  HashCost c;
  c.passes = crypto_pwhash_OPSLIMIT_MIN;
  c.memory_bytes = crypto_pwhash_MEMLIMIT_MIN;
  return c;
}

// Works byte by byte and ignores the locale: 'C' (67) becomes 67 - 65 + 97 = 99, which is 'c'.
// Bytes outside A-Z, including those of UTF-8 letters, stay as they are.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

namespace {

// Compared with std::string::size, so the length is counted in bytes.
constexpr size_t kMinPassword = 6;
// Stored in the file's user_version; raise it when the tables change, so that a program knowing
// just the older layout refuses the file.
constexpr int kSchemaVersion = 1;

// An account as held in memory and as a row of the accounts table. The e-mail is already
// lower-cased, because Create and ChangeEmail do that before storing it.
struct Record {
  std::string user_id;
  std::string email;
  std::string hash;
  int64_t created_ms = 0;
};

// The bytes are zeroed before clear(), since clear() alone just resets the length and leaves the
// text in the buffer. sodium_memzero is used because the compiler may not drop it as a dead write,
// as it could a plain memset.
void Wipe(std::string& s) {
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

// Clears a password on every way out of a call.
struct WipeOnExit {
  // A reference, so the string must be declared before the guard and outlive it; the by-value
  // password parameters do.
  std::string& text;
  ~WipeOnExit() { Wipe(text); }
};

// A rough shape check, not a full address grammar: exactly one '@' with something on both sides.
// "a@b" passes (at = 1, size 3), while "a@" fails because at + 1 equals the size 2.
bool PlausibleEmail(const std::string& email) {
  if (email.size() > 254) return false;
  const size_t at = email.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= email.size()) return false;
  if (email.find('@', at + 1) != std::string::npos) return false;
  for (char c : email) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // refused as control characters. With it, UTF-8 letters pass, and space, control characters
    // and DEL do not.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  return true;
}

// The 62 covers 26 + 26 + 10 characters and leaves out the array's closing NUL.
// randombytes_uniform picks without the bias that a plain modulo would give.
std::string RandomText(size_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out(n, 'x');
  for (auto& c : out) c = kAlphabet[randombytes_uniform(62)];
  return out;
}

// StoreResult::ok() tests for an empty error, so `why` must not be empty.
StoreResult Failed(std::string why) { return StoreResult{std::move(why), {}}; }
// Copies just the id and the e-mail, so the password hash does not leave the store with a result.
StoreResult Done(const Record& r) { return StoreResult{{}, Account{r.user_id, r.email}}; }

// ------------------------------------------------------------ the file

class AccountFile {
 public:
  static std::unique_ptr<AccountFile> Open(const std::filesystem::path& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<AccountFile> {
      if (error) *error = why;
      return nullptr;
    };
    sqlite::Connection::Schema schema;
    schema.version = kSchemaVersion;
    schema.secure_delete = true;
    schema.tables = {
        "CREATE TABLE IF NOT EXISTS accounts(user_id TEXT PRIMARY KEY NOT NULL, email TEXT NOT NULL UNIQUE,"
        " password_hash TEXT NOT NULL, created_ms INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS session(slot INTEGER PRIMARY KEY CHECK (slot = 1),"
        " user_id TEXT NOT NULL, token TEXT NOT NULL, signed_in_ms INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS server_sessions(token_hash TEXT PRIMARY KEY NOT NULL,"
        " user_id TEXT NOT NULL, signed_in_ms INTEGER NOT NULL, last_used_ms INTEGER NOT NULL)"};
    std::string why;
    auto db = sqlite::Connection::OpenStore(path, schema, &why);
    if (!db) return fail(why);
    const std::string name = path.string();
    std::unique_ptr<AccountFile> f(new AccountFile());
    auto& s = *f;
    s.begin_ = db->Prepare("BEGIN IMMEDIATE");
    s.commit_ = db->Prepare("COMMIT");
    s.rollback_ = db->Prepare("ROLLBACK");
    s.select_accounts_ = db->Prepare("SELECT user_id, email, password_hash, created_ms FROM accounts");
    s.select_session_ = db->Prepare("SELECT user_id, token, signed_in_ms FROM session WHERE slot = 1");
    s.select_server_ = db->Prepare("SELECT token_hash, user_id, signed_in_ms, last_used_ms FROM server_sessions");
    s.insert_ = db->Prepare("INSERT INTO accounts(user_id, email, password_hash, created_ms) VALUES(?1, ?2, ?3, ?4)");
    s.put_session_ =
        db->Prepare("INSERT OR REPLACE INTO session(slot, user_id, token, signed_in_ms) VALUES(1, ?1, ?2, ?3)");
    s.clear_session_ = db->Prepare("DELETE FROM session");
    s.put_server_ = db->Prepare(
        "INSERT OR REPLACE INTO server_sessions(token_hash, user_id, signed_in_ms, last_used_ms) VALUES(?1, ?2, ?3, ?4)");
    s.erase_server_ = db->Prepare("DELETE FROM server_sessions WHERE token_hash = ?1");
    s.erase_server_of_ = db->Prepare("DELETE FROM server_sessions WHERE user_id = ?1");
    s.erase_server_others_ = db->Prepare("DELETE FROM server_sessions WHERE user_id = ?1 AND token_hash <> ?2");
    s.set_email_ = db->Prepare("UPDATE accounts SET email = ?2 WHERE user_id = ?1");
    s.set_hash_ = db->Prepare("UPDATE accounts SET password_hash = ?2 WHERE user_id = ?1");
    s.erase_ = db->Prepare("DELETE FROM accounts WHERE user_id = ?1");
    for (auto* st : s.All())
      if (!*st) return fail(name + ": cannot prepare statements: " + db->Error());
    s.db_ = std::move(db);
    return f;
  }

  ~AccountFile() {
    // Statements before the connection.
    for (auto* st : All()) *st = sqlite::Statement();
  }

  // Step() returns false both at the end of the rows and on an error, so ok() is asked after each
  // loop. On failure the outputs may be partly filled and the caller has to discard them.
  bool Load(std::vector<Record>& records, std::optional<StoredSession>& device, std::vector<StoredSession>& server,
            std::string* error) {
    while (select_accounts_.Step()) {
      records.push_back({select_accounts_.Text(0), select_accounts_.Text(1), select_accounts_.Text(2),
                         select_accounts_.Integer(3)});
    }
    bool ok = select_accounts_.ok();
    select_accounts_.Reset();
    if (ok && select_session_.Step()) {
      // The session table has no last-used column, so that field is 0 for a device session read
      // from the file.
      device = StoredSession{select_session_.Text(0), select_session_.Text(1), select_session_.Integer(2), 0};
    }
    ok = ok && select_session_.ok();
    select_session_.Reset();
    while (ok && select_server_.Step()) {
      // The columns come token hash first, while StoredSession starts with the user id, hence
      // Text(1) before Text(0).
      server.push_back(StoredSession{select_server_.Text(1), select_server_.Text(0), select_server_.Integer(2),
                                     select_server_.Integer(3)});
    }
    ok = ok && select_server_.ok();
    select_server_.Reset();
    if (!ok && error) *error = db_->Error();
    return ok;
  }

  bool Create(const Record& r, const NewSession& s) {
    return InTransaction([&] {
      if (!insert_.Bind(1, r.user_id).Bind(2, r.email).Bind(3, r.hash).Bind(4, r.created_ms).Run()) return false;
      switch (s.kind) {
        case NewSession::Kind::None: return true;
        case NewSession::Kind::Device: return PutDevice({r.user_id, s.token, s.now_ms, s.now_ms});
        case NewSession::Kind::Server: return PutServer({r.user_id, s.token, s.now_ms, s.now_ms});
      }
      return false;
    });
  }
  bool PutDeviceSession(const StoredSession& s) { return InTransaction([&] { return PutDevice(s); }); }
  bool ClearDeviceSession() { return InTransaction([&] { return clear_session_.Run(); }); }
  bool PutServerSession(const StoredSession& s) { return InTransaction([&] { return PutServer(s); }); }
  bool EraseServerSession(const std::string& hash) {
    return InTransaction([&] { return erase_server_.Bind(1, hash).Run(); });
  }
  // `keep`: the account's other server sessions end with the change.
  bool SetEmail(const std::string& id, const std::string& email, const std::string* keep = nullptr) {
    return InTransaction([&] { return set_email_.Bind(1, id).Bind(2, email).Run() && EraseOthers(id, keep); });
  }
  bool SetHash(const std::string& id, const std::string& hash, const std::string* keep = nullptr) {
    return InTransaction([&] { return set_hash_.Bind(1, id).Bind(2, hash).Run() && EraseOthers(id, keep); });
  }
  // The account, its server sessions, and the device session.
  bool Erase(const std::string& id) {
    return InTransaction(
        [&] { return erase_.Bind(1, id).Run() && erase_server_of_.Bind(1, id).Run() && clear_session_.Run(); });
  }
  std::string Error() const { return error_.empty() ? db_->Error() : error_; }

 private:
  AccountFile() = default;

 public:
  bool Backup(const std::filesystem::path& dest, std::string* error) { return db_->BackupTo(dest, error); }

 private:
  std::vector<sqlite::Statement*> All() {
    return {&begin_,       &commit_,        &rollback_,   &select_accounts_, &select_session_, &select_server_,
            &insert_,      &put_session_,   &clear_session_, &put_server_,   &erase_server_,   &erase_server_of_,
            &erase_server_others_, &set_email_, &set_hash_, &erase_};
  }

  bool PutDevice(const StoredSession& s) {
    return put_session_.Bind(1, s.user_id).Bind(2, s.token).Bind(3, s.signed_in_ms).Run();
  }
  bool EraseOthers(const std::string& id, const std::string* keep) {
    return !keep || erase_server_others_.Bind(1, id).Bind(2, *keep).Run();
  }
  bool PutServer(const StoredSession& s) {
    return put_server_.Bind(1, s.token).Bind(2, s.user_id).Bind(3, s.signed_in_ms).Bind(4, s.last_used_ms).Run();
  }

  // Runs `body` between BEGIN and COMMIT and returns true only once the commit has succeeded. A
  // false from the body or from the commit leads to a rollback, so the file keeps its earlier
  // state.
  template <typename F>
  bool InTransaction(F&& body) {
    error_.clear();
    if (!begin_.Run()) {
      error_ = db_->Error();
      return false;
    }
    if (body() && commit_.Run()) return true;
    // Kept before the rollback runs, so Error() can still tell what went wrong.
    error_ = db_->Error();
    rollback_.Run();
    return false;
  }

  std::unique_ptr<sqlite::Connection> db_;
  sqlite::Statement begin_, commit_, rollback_, select_accounts_, select_session_, select_server_, insert_,
      put_session_, clear_session_, put_server_, erase_server_, erase_server_of_, erase_server_others_, set_email_,
      set_hash_, erase_;
  std::string error_;
};

}  // namespace

// ------------------------------------------------------------ the store

struct AccountStore::Impl {
  // This field, sodium_ready and memory_reason are set in Open before the store is handed out and
  // not changed afterwards, which is why they are read without the mutex.
  HashCost cost;
  bool sodium_ready = false;
  std::string memory_reason;

  mutable std::mutex mutex;  // everything below
  // Null when the store runs in memory only.
  std::unique_ptr<AccountFile> file;
  // by_id and id_by_email describe the same accounts and must change together under one lock;
  // CheckPassword looks up by_id with at(), which throws if they disagree.
  std::unordered_map<std::string, Record> by_id;
  std::unordered_map<std::string, std::string> id_by_email;
  std::optional<StoredSession> device;
  std::unordered_map<std::string, StoredSession> server;  // by token hash
  // Not cleared by a later success, so it means something only right after a call that failed.
  std::string save_error;

  // The server sessions of `user_id` but `keep` are gone (after the file
  // lost them).
  void ForgetOtherSessions(const std::string& user_id, const std::string* keep) {
    if (!keep) return;
    for (auto s = server.begin(); s != server.end();)
      s = s->second.user_id == user_id && s->first != *keep ? server.erase(s) : std::next(s);
  }

  // The result is a text that carries its own salt and cost, so Verify needs neither. It can fail
  // when the memory for the chosen cost cannot be allocated.
  bool Hash(const std::string& password, std::string* out) const {
    if (!sodium_ready) return false;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), cost.passes, cost.memory_bytes,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
      return false;
    *out = hash;
    return true;
  }

  bool Verify(const std::string& hash, const std::string& password) const {
    return sodium_ready && crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  }

  // Runs a change of the file; false (with save_error) when it failed.
  template <typename F>
  bool Save(F&& change) {
    // Without a file there is nothing to save, and returning true lets the caller go on to change
    // the maps. The caller must hold the mutex.
    if (!file) return true;
    if (change(*file)) return true;
    save_error = "The account store could not save the change: " + file->Error();
    return false;
  }
};

// Defined here together with the destructor, because unique_ptr needs the complete Impl, which the
// header only declares.
AccountStore::AccountStore() : impl_(std::make_unique<Impl>()) {}
AccountStore::~AccountStore() = default;

// Does not return null: an unusable file gives a working store in memory, with the reason in
// memory_reason.
std::unique_ptr<AccountStore> AccountStore::Open(const std::filesystem::path& path, HashCost cost) {
  std::unique_ptr<AccountStore> store(new AccountStore());
  auto& m = *store->impl_;
  m.cost = cost;
  // sodium_init returns 0 the first time, 1 when already started and -1 on failure, so both 0 and
  // 1 count as ready.
  m.sodium_ready = sodium_init() >= 0;
  if (path.empty()) {
    m.memory_reason = "no data folder";
    return store;
  }
  std::string error;
  m.file = AccountFile::Open(path, &error);
  std::vector<Record> records;
  std::vector<StoredSession> server;
  if (!m.file) {
    m.memory_reason = error;
  } else if (!m.file->Load(records, m.device, server, &error)) {
    m.memory_reason = path.string() + " is damaged (" + error + ")";
    // Load may have read some rows before failing. They are dropped, so the store starts empty
    // rather than with part of the accounts.
    m.file.reset();
    records.clear();
    server.clear();
    m.device.reset();
  }
  for (auto& r : records) {
    // The e-mail index is filled first, because the next line moves the record away.
    m.id_by_email[r.email] = r.user_id;
    m.by_id[r.user_id] = std::move(r);
  }
  for (auto& s : server) {
    // A session whose account is not in the file is left out of memory, so callers do not meet a
    // session without an account. The device session is treated the same way below.
    if (m.by_id.count(s.user_id)) m.server[s.token] = std::move(s);
  }
  if (m.device && !m.by_id.count(m.device->user_id)) m.device.reset();
  return store;
}

bool AccountStore::IsPersistent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->file != nullptr;
}
// Returns a reference without locking, which works because the text does not change after Open.
const std::string& AccountStore::MemoryOnlyReason() const { return impl_->memory_reason; }
bool AccountStore::CanHash() const { return impl_->sodium_ready; }

StoreResult AccountStore::Create(std::string email, std::string password, int64_t now_ms, const NewSession& session) {
  WipeOnExit wipe{password};
  auto& m = *impl_;
  email = LowerAscii(std::move(email));
  if (!PlausibleEmail(email)) return Failed(texts::kBadEmail);
  if (password.size() < kMinPassword) return Failed(texts::kWeakPassword);
  {
    // An early look that spares the costly hash when the address is already taken. The lock is
    // released before hashing, so the check is repeated afterwards.
    std::lock_guard lock(m.mutex);
    if (m.id_by_email.count(email)) return Failed(texts::kEmailInUse);
  }
  Record r;
  if (!m.Hash(password, &r.hash)) return Failed(texts::kCannotProtect);
  std::lock_guard lock(m.mutex);
  if (m.id_by_email.count(email)) return Failed(texts::kEmailInUse);  // taken while hashing
  // Retries until the id is unused, since a duplicate would overwrite another account in by_id.
  do {
    r.user_id = RandomText(28);
  } while (m.by_id.count(r.user_id));
  r.email = email;
  r.created_ms = now_ms;
  // Nothing in memory has changed yet, so a failed save leaves the store as it was.
  if (!m.Save([&](AccountFile& f) { return f.Create(r, session); })) return Failed(m.save_error);
  switch (session.kind) {
    case NewSession::Kind::None: break;
    case NewSession::Kind::Device: m.device = StoredSession{r.user_id, session.token, now_ms, now_ms}; break;
    case NewSession::Kind::Server: m.server[session.token] = StoredSession{r.user_id, session.token, now_ms, now_ms}; break;
  }
  m.id_by_email[r.email] = r.user_id;
  // Built before the record is moved into the map, which leaves `r` without its strings.
  const StoreResult out = Done(r);
  m.by_id[r.user_id] = std::move(r);
  return out;
}

StoreResult AccountStore::CheckPassword(std::string email, std::string password) {
  WipeOnExit wipe{password};
  auto& m = *impl_;
  email = LowerAscii(std::move(email));
  if (!PlausibleEmail(email)) return Failed(texts::kBadEmail);
  Record r;
  {
    std::lock_guard lock(m.mutex);
    auto id = m.id_by_email.find(email);
    if (id == m.id_by_email.end()) return Failed(texts::kNoSuchUser);
    // A copy, so the slow check below can run without the lock while other calls change the map.
    r = m.by_id.at(id->second);
  }
  if (!m.Verify(r.hash, password)) return Failed(texts::kWrongPassword);
  // Nonzero when the hash was made with another cost, higher or lower. For example, one made with
  // Cheapest() is replaced under the default 3 passes and 12 MiB. This is the moment to do it, as
  // the plain password is at hand; if it fails, the sign-in still succeeds with the old hash.
  if (crypto_pwhash_str_needs_rehash(r.hash.c_str(), m.cost.passes, m.cost.memory_bytes) != 0) {
    std::string hash;
    if (m.Hash(password, &hash)) {
      std::lock_guard lock(m.mutex);
      auto it = m.by_id.find(r.user_id);
      // Only when the password was not changed meanwhile.
      if (it != m.by_id.end() && it->second.hash == r.hash && m.Save([&](AccountFile& f) { return f.SetHash(r.user_id, hash); }))
        it->second.hash = hash;
    }
  }
  return Done(r);
}

// The e-mail must lead to `user_id` itself; one belonging to another account gives kOtherUser
// before the password is looked at. Unlike CheckPassword, it does not renew the hash.
StoreResult AccountStore::CheckCredential(const std::string& user_id, std::string email, std::string password) {
  WipeOnExit wipe{password};
  auto& m = *impl_;
  email = LowerAscii(std::move(email));
  Record r;
  {
    std::lock_guard lock(m.mutex);
    auto self = m.by_id.find(user_id);
    if (self == m.by_id.end()) return Failed(texts::kNoSuchUser);
    auto id = m.id_by_email.find(email);
    if (id == m.id_by_email.end()) return Failed(texts::kNoSuchUser);
    if (id->second != user_id) return Failed(texts::kOtherUser);
    r = self->second;
  }
  if (!m.Verify(r.hash, password)) return Failed(texts::kWrongPassword);
  return Done(r);
}

StoreResult AccountStore::ChangeEmail(const std::string& user_id, std::string email,
                                      const std::string* keep_server_session) {
  auto& m = *impl_;
  email = LowerAscii(std::move(email));
  if (!PlausibleEmail(email)) return Failed(texts::kBadEmail);
  std::lock_guard lock(m.mutex);
  auto it = m.by_id.find(user_id);
  if (it == m.by_id.end()) return Failed(texts::kNoSuchUser);
  auto taken = m.id_by_email.find(email);
  if (taken != m.id_by_email.end() && taken->second != user_id) return Failed(texts::kEmailInUse);
  if (!m.Save([&](AccountFile& f) { return f.SetEmail(user_id, email, keep_server_session); }))
    return Failed(m.save_error);
  m.ForgetOtherSessions(user_id, keep_server_session);
  m.id_by_email.erase(it->second.email);
  it->second.email = email;
  m.id_by_email[email] = user_id;
  return Done(it->second);
}

StoreResult AccountStore::ChangePassword(const std::string& user_id, std::string password,
                                         const std::string* keep_server_session) {
  WipeOnExit wipe{password};
  auto& m = *impl_;
  {
    std::lock_guard lock(m.mutex);
    if (!m.by_id.count(user_id)) return Failed(texts::kNoSuchUser);
  }
  if (password.size() < kMinPassword) return Failed(texts::kWeakPassword);
  std::string hash;
  if (!m.Hash(password, &hash)) return Failed(texts::kCannotProtect);
  std::lock_guard lock(m.mutex);
  auto it = m.by_id.find(user_id);
  if (it == m.by_id.end()) return Failed(texts::kNoSuchUser);  // deleted while hashing
  if (!m.Save([&](AccountFile& f) { return f.SetHash(user_id, hash, keep_server_session); }))
    return Failed(m.save_error);
  m.ForgetOtherSessions(user_id, keep_server_session);
  it->second.hash = hash;
  return Done(it->second);
}

StoreResult AccountStore::Erase(const std::string& user_id) {
  auto& m = *impl_;
  std::lock_guard lock(m.mutex);
  auto it = m.by_id.find(user_id);
  if (it == m.by_id.end()) return Failed(texts::kNoSuchUser);
  if (!m.Save([&](AccountFile& f) { return f.Erase(user_id); })) return Failed(m.save_error);
  // Copied out first, because `it` is invalid once the record is erased.
  const StoreResult out = Done(it->second);
  m.id_by_email.erase(it->second.email);
  m.by_id.erase(it);
  // erase() returns the next iterator, so the loop does not step from an erased entry.
  for (auto s = m.server.begin(); s != m.server.end();) s = s->second.user_id == user_id ? m.server.erase(s) : std::next(s);
  m.device.reset();
  return out;
}

std::optional<Account> AccountStore::Find(const std::string& user_id) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->by_id.find(user_id);
  if (it == impl_->by_id.end()) return std::nullopt;
  return Account{it->second.user_id, it->second.email};
}

size_t AccountStore::Count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->by_id.size();
}

std::optional<StoredSession> AccountStore::DeviceSession() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->device;
}

bool AccountStore::PutDeviceSession(const StoredSession& s) {
  std::lock_guard lock(impl_->mutex);
  // File first: when saving fails, the earlier device session stays in memory.
  if (!impl_->Save([&](AccountFile& f) { return f.PutDeviceSession(s); })) return false;
  impl_->device = s;
  return true;
}

bool AccountStore::ClearDeviceSession() {
  std::lock_guard lock(impl_->mutex);
  impl_->device.reset();  // signed out here even when the file keeps it
  return impl_->Save([&](AccountFile& f) { return f.ClearDeviceSession(); });
}

// Returns copies in no particular order, so the caller can go through them without the lock.
std::vector<StoredSession> AccountStore::ServerSessions() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<StoredSession> out;
  out.reserve(impl_->server.size());
  for (const auto& [hash, s] : impl_->server) out.push_back(s);
  return out;
}

bool AccountStore::PutServerSession(const StoredSession& s) {
  std::lock_guard lock(impl_->mutex);
  // Refuses a session for an unknown account, for instance one deleted since the sign-in. The
  // reason goes into save_error so that SaveError() can report it.
  if (!impl_->by_id.count(s.user_id)) {
    impl_->save_error = texts::kNoSuchUser;
    return false;
  }
  if (!impl_->Save([&](AccountFile& f) { return f.PutServerSession(s); })) return false;
  // Putting the same token hash again replaces the entry here and the row in the file, which is
  // how last_used_ms is brought up to date.
  impl_->server[s.token] = s;
  return true;
}

// Memory forgets the session before the file is touched, as in ClearDeviceSession, so it is gone
// for this run even when false is returned.
bool AccountStore::EraseServerSession(const std::string& token_hash) {
  std::lock_guard lock(impl_->mutex);
  impl_->server.erase(token_hash);
  return impl_->Save([&](AccountFile& f) { return f.EraseServerSession(token_hash); });
}

namespace rules {
// The auth:: prefix is needed: inside this namespace the bare name would find this function and
// call itself. The same holds for Wipe below.
bool PlausibleEmail(const std::string& email) { return auth::PlausibleEmail(email); }
bool LongEnough(const std::string& password) { return password.size() >= kMinPassword; }
bool HashPassword(const std::string& password, const HashCost& cost, std::string* out) {
  // These functions work without a store, so they start libsodium themselves; calling sodium_init
  // again is harmless and returns 1.
  if (sodium_init() < 0) return false;
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), cost.passes, cost.memory_bytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return false;
  *out = hash;
  return true;
}
bool VerifyPassword(const std::string& hash, const std::string& password) {
  return sodium_init() >= 0 && crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}
bool NeedsRehash(const std::string& hash, const HashCost& cost) {
  // libsodium returns -1 for a text it cannot parse as a hash, so that counts as needing a new one
  // too.
  return crypto_pwhash_str_needs_rehash(hash.c_str(), cost.passes, cost.memory_bytes) != 0;
}
std::string NewUserId() { return RandomText(28); }
void Wipe(std::string& secret) { auth::Wipe(secret); }
bool CanHash() { return sodium_init() >= 0; }
}  // namespace rules

// Returns a copy, since another thread may replace the text as soon as the lock is released.
std::string AccountStore::SaveError() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->save_error;
}

bool AccountStore::Backup(const std::filesystem::path& dest, std::string* error) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->file) {
    *error = "the account store is kept in memory only";
    return false;
  }
  return impl_->file->Backup(dest, error);
}

}  // namespace hf::auth
