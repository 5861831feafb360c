#include "server/postgres_accounts.hpp"

#include "platform/database/value.hpp"
#include "server/postgres_storage.hpp"

#include <libpq-fe.h>

#include <array>
#include <mutex>
#include <optional>
#include <vector>

namespace hf::server {

namespace texts = auth::texts;
using auth::StoreResult;

namespace {

// Each entry is one statement, because PQexecParams accepts only one per call. Accounts come
// first, since sessions refer to them. The name harfiyen_accounts_email and the primary key's
// default name, harfiyen_accounts_pkey, are compared as text in Create and ChangeEmail, so
// renaming either breaks how a duplicate is recognised.
constexpr std::array kSchema = {
    "CREATE TABLE IF NOT EXISTS harfiyen_accounts("
    " user_id text COLLATE \"C\" PRIMARY KEY,"
    " email text COLLATE \"C\" NOT NULL,"
    " password_hash text NOT NULL,"
    " created_ms bigint NOT NULL,"
    " CONSTRAINT harfiyen_accounts_email UNIQUE (email))",
    "CREATE TABLE IF NOT EXISTS harfiyen_sessions("
    " token_hash text COLLATE \"C\" PRIMARY KEY,"
    " user_id text COLLATE \"C\" NOT NULL REFERENCES harfiyen_accounts(user_id) ON DELETE CASCADE,"
    " signed_in_ms bigint NOT NULL,"
    " last_used_ms bigint NOT NULL)",
    "CREATE INDEX IF NOT EXISTS harfiyen_sessions_user ON harfiyen_sessions(user_id)",
};

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;
using Params = std::vector<std::optional<std::string>>;

// libpq ends its messages with a newline, which would break the sentences they are put into. A
// null message becomes an empty string.
std::string Trimmed(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The two builders fill opposite halves of the result: a failure has a text and an empty account,
// a success an empty text and the account.
StoreResult Failed(std::string why) { return StoreResult{std::move(why), {}}; }
StoreResult Done(std::string user_id, std::string email) {
  return StoreResult{{}, auth::Account{std::move(user_id), std::move(email)}};
}

// Clears a password on every way out of a call.
struct WipeOnExit {
  // A reference, so it is the method's own copy of the password that gets wiped. The string must
  // outlive this object, which holds for a parameter and a local declared after it.
  std::string& text;
  ~WipeOnExit() { auth::rules::Wipe(text); }
};

// What one statement gave: rows, or the failure with its SQLSTATE and, for a
// broken constraint, the constraint's name.
struct Outcome {
  // Null exactly when the statement failed. A statement that ran but matched nothing still has a
  // result here, so callers test ok() first and count() after it.
  Result rows{nullptr, &PQclear};
  std::string error, state, constraint;
  bool ok() const { return rows != nullptr; }
  int count() const { return rows ? PQntuples(rows.get()) : 0; }
  // Valid only when ok() holds and the row is below count(). An SQL NULL would read as an empty
  // string.
  std::string at(int row, int col) const { return PQgetvalue(rows.get(), row, col); }
  int64_t number(int row, int col) const { return std::strtoll(PQgetvalue(rows.get(), row, col), nullptr, 10); }
};

// The SQLSTATE for a broken unique or primary key constraint; the constraint's name then tells
// which one.
constexpr const char* kUniqueViolation = "23505";

}  // namespace

struct PostgresAccounts::Impl {
  std::string url;
  auth::HashCost cost;
  bool sodium_ready = false;

  // Held just long enough to push, pop or copy. Connecting and querying happen outside it, so
  // calls on different threads run side by side on connections of their own.
  std::mutex mutex;  // the two below
  std::vector<PGconn*> idle;
  std::string last_error;

  // Closes only the connections lying in the pool, so each Lease has to end before its Impl does.
  ~Impl() {
    for (PGconn* c : idle) PQfinish(c);
  }

  // A connection of the pool, back in it when the call is done (dropped
  // when it broke).
  class Lease {
   public:
    explicit Lease(Impl& m) : m_(m) {
      {
        std::lock_guard lock(m_.mutex);
        // With no idle connection a new one is opened below instead of waiting, so the pool grows
        // to the largest number of leases held at once.
        if (!m_.idle.empty()) {
          conn_ = m_.idle.back();
          m_.idle.pop_back();
        }
      }
      // An idle connection the database has ended since (a restart, an
      // administrator) says so when its input is read, without waiting.
      if (conn_ && (PQconsumeInput(conn_) == 0 || PQstatus(conn_) != CONNECTION_OK)) {
        PQfinish(conn_);
        conn_ = nullptr;
      }
      if (conn_) {
        reused_ = true;
      } else {
        // A failed connection is not reported here; RunOnce checks the status and turns it into an
        // Outcome with an error.
        conn_ = ConnectToStore(m_.url);
      }
    }
    ~Lease() {
      // A connection still inside a transaction is closed rather than pooled; otherwise the next
      // borrower's statements would join that transaction and be lost with it.
      if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
        std::lock_guard lock(m_.mutex);
        m_.idle.push_back(conn_);
      } else {
        PQfinish(conn_);
      }
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    Outcome Run(const char* sql, const Params& params = {}) {
      Outcome out = RunOnce(sql, params);
      // A connection of the pool that the database ended meanwhile fails
      // its first statement, which never ran: once more, on a new one.
      if (!out.ok() && reused_ && PQstatus(conn_) != CONNECTION_OK) {
        PQfinish(conn_);
        conn_ = ConnectToStore(m_.url);
        out = RunOnce(sql, params);
      }
      // Only the first statement of a lease may be repeated. Later ones may depend on a BEGIN or a
      // setting that a new connection would not have.
      reused_ = false;
      return out;
    }

   private:
    Outcome RunOnce(const char* sql, const Params& params) {
      Outcome out;
      if (PQstatus(conn_) != CONNECTION_OK) {
        out.error = "cannot connect to the store: " + Trimmed(PQerrorMessage(conn_));
        m_.Remember(out.error);
        return out;
      }
      std::vector<const char*> values;
      // The pointers lead into the strings of params, which stay alive for the whole call. An
      // empty optional is sent as SQL NULL.
      for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
      // No parameter types are given, so the server infers them, and the SQL casts to bigint where
      // it needs a number. The final 0 asks for results as text, which at() and number() rely on.
      Result r(PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0),
               &PQclear);
      const ExecStatusType status = PQresultStatus(r.get());
      // COMMAND_OK is for statements that return no rows, TUPLES_OK for those that can, even when
      // they return zero.
      if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        out.rows = std::move(r);
        return out;
      }
      out.error = Trimmed(PQerrorMessage(conn_));
      // libpq gives a null result when it could not build one, for example when out of memory. The
      // state and constraint then stay empty and match no special case.
      if (r) {
        const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        const char* constraint = PQresultErrorField(r.get(), PG_DIAG_CONSTRAINT_NAME);
        out.state = state ? state : "";
        out.constraint = constraint ? constraint : "";
      }
      m_.Remember(out.error);
      return out;
    }

    Impl& m_;
    PGconn* conn_ = nullptr;
    bool reused_ = false;  // taken from the pool, not yet used here
  };

  // Takes the mutex itself, so it must not be called while the mutex is held.
  void Remember(const std::string& error) {
    std::lock_guard lock(mutex);
    last_error = error;
  }

  static std::string SaveFailed(const Outcome& o) { return "The account store could not save the change: " + o.error; }
  static std::string ReadFailed(const Outcome& o) { return "The account store could not be read: " + o.error; }
};

PostgresAccounts::PostgresAccounts(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PostgresAccounts::~PostgresAccounts() = default;

std::unique_ptr<PostgresAccounts> PostgresAccounts::Open(const std::string& url, auth::HashCost cost,
                                                         std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->url = url;
  impl->cost = cost;
  impl->sodium_ready = auth::rules::CanHash();
  {
    // The same lease serves the whole setup, because BEGIN, the lock, the tables and COMMIT must
    // share one connection.
    Impl::Lease c(*impl);
    // The error text is built before the ROLLBACK, whose own outcome is ignored. It ends a
    // transaction that may have been left open.
    auto fail = [&](const std::string& what, const Outcome& o) {
      *error = what + " in " + RedactedUrl(url) + ": " + o.error;
      c.Run("ROLLBACK");
    };
    // Keeps the notices that IF NOT EXISTS raises for existing tables quiet, and shows early
    // whether the database can be reached at all.
    Outcome o = c.Run("SET client_min_messages = warning");
    if (!o.ok()) return fail("cannot reach the account tables", o), nullptr;
    // Under a lock of their own, so that nodes starting together do not race.
    o = c.Run("BEGIN");
    // The lock lasts until the transaction ends. A second node waits here, then finds the tables
    // made and its own statements change nothing.
    if (o.ok()) o = c.Run("SELECT pg_advisory_xact_lock(7263541)");
    for (const char* statement : kSchema) {
      if (o.ok()) o = c.Run(statement);
    }
    // Sent only when every step before it worked, since PostgreSQL answers a COMMIT of a failed
    // transaction with a rollback and no error.
    if (o.ok()) o = c.Run("COMMIT");
    if (!o.ok()) return fail("cannot make the account tables", o), nullptr;
  }
  return std::unique_ptr<PostgresAccounts>(new PostgresAccounts(std::move(impl)));
}

bool PostgresAccounts::CanHash() const { return impl_->sodium_ready; }

StoreResult PostgresAccounts::Create(std::string email, std::string password, int64_t now_ms,
                                     const std::string& token_hash) {
  WipeOnExit wipe{password};
  Impl& m = *impl_;
  email = auth::LowerAscii(std::move(email));
  if (!auth::rules::PlausibleEmail(email)) return Failed(texts::kBadEmail);
  if (!auth::rules::LongEnough(password)) return Failed(texts::kWeakPassword);
  {
    // Not worth a hash when the address is taken already (the insert below
    // is what decides).
    Impl::Lease c(m);
    // This lease ends with the block, so no connection is held during the slow hash.
    Outcome o = c.Run("SELECT 1 FROM harfiyen_accounts WHERE email = $1", {email});
    if (!o.ok()) return Failed(Impl::ReadFailed(o));
    if (o.count() > 0) return Failed(texts::kEmailInUse);
  }
  std::string hash;
  if (!m.sodium_ready || !auth::rules::HashPassword(password, m.cost, &hash)) return Failed(texts::kCannotProtect);
  Impl::Lease c(m);
  const std::string now = std::to_string(now_ms);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::string user_id = auth::rules::NewUserId();
    // The account and its first session in one statement: both or neither.
    Outcome o = c.Run(
        "WITH account AS (INSERT INTO harfiyen_accounts(user_id, email, password_hash, created_ms)"
        " VALUES ($1, $2, $3, $4::bigint) RETURNING user_id)"
        " INSERT INTO harfiyen_sessions(token_hash, user_id, signed_in_ms, last_used_ms)"
        " SELECT $5, user_id, $4::bigint, $4::bigint FROM account",
        {user_id, email, hash, now, token_hash});
    if (o.ok()) return Done(user_id, email);
    // Reached when another call took the address between the check above and this insert.
    if (o.state == kUniqueViolation && o.constraint == "harfiyen_accounts_email") return Failed(texts::kEmailInUse);
    // Another account drew the same id: draw again.
    if (o.state == kUniqueViolation && o.constraint == "harfiyen_accounts_pkey") continue;
    // Anything else ends the attempt, including a token hash that is already in the sessions
    // table: a new user id would not cure that.
    return Failed(Impl::SaveFailed(o));
  }
  return Failed("The account store could not save the change: no free user id");
}

StoreResult PostgresAccounts::SignIn(std::string email, std::string password, const std::string& token_hash,
                                     int64_t now_ms) {
  WipeOnExit wipe{password};
  Impl& m = *impl_;
  email = auth::LowerAscii(std::move(email));
  if (!auth::rules::PlausibleEmail(email)) return Failed(texts::kBadEmail);
  std::string user_id, stored;
  {
    Impl::Lease c(m);
    Outcome o = c.Run("SELECT user_id, password_hash FROM harfiyen_accounts WHERE email = $1", {email});
    if (!o.ok()) return Failed(Impl::ReadFailed(o));
    if (o.count() == 0) return Failed(texts::kNoSuchUser);
    user_id = o.at(0, 0);
    stored = o.at(0, 1);
  }
  if (!auth::rules::VerifyPassword(stored, password)) return Failed(texts::kWrongPassword);
  std::string fresh;
  // If the new hash cannot be made, rehash is false and the sign-in goes on with the stored one.
  const bool rehash = auth::rules::NeedsRehash(stored, m.cost) && auth::rules::HashPassword(password, m.cost, &fresh);
  Impl::Lease c(m);
  if (rehash) {
    // Only when the password was not changed meanwhile; a failure here
    // leaves the old hash, which still signs in.
    c.Run("UPDATE harfiyen_accounts SET password_hash = $3 WHERE user_id = $1 AND password_hash = $2",
          {user_id, stored, fresh});
  }
  const std::string now = std::to_string(now_ms);
  // The session is inserted by selecting from the accounts table, so an account erased during the
  // password check yields zero rows instead of a broken foreign key.
  Outcome o = c.Run(
      "INSERT INTO harfiyen_sessions(token_hash, user_id, signed_in_ms, last_used_ms)"
      " SELECT $1, user_id, $3::bigint, $3::bigint FROM harfiyen_accounts WHERE user_id = $2"
      " RETURNING (SELECT email FROM harfiyen_accounts WHERE user_id = $2)",
      {token_hash, user_id, now});
  if (!o.ok()) return Failed(Impl::SaveFailed(o));
  if (o.count() == 0) return Failed(texts::kNoSuchUser);  // erased meanwhile
  // The address comes from the table, as it may have been changed since the first query.
  return Done(user_id, o.at(0, 0));
}

StoreResult PostgresAccounts::CheckCredential(const std::string& user_id, std::string email, std::string password) {
  WipeOnExit wipe{password};
  email = auth::LowerAscii(std::move(email));
  Impl::Lease c(*impl_);
  // Finds at most two rows: the account with this id and the one with this address. If both are
  // the same account, one row comes back and self and owner are both 0. With another account's
  // address there are two rows, and the indexes differ. With an unknown address, owner stays -1.
  Outcome o = c.Run("SELECT user_id, email, password_hash FROM harfiyen_accounts WHERE user_id = $1 OR email = $2",
                    {user_id, email});
  if (!o.ok()) return Failed(Impl::ReadFailed(o));
  int self = -1, owner = -1;
  for (int i = 0; i < o.count(); ++i) {
    if (o.at(i, 0) == user_id) self = i;
    if (o.at(i, 1) == email) owner = i;
  }
  if (self < 0 || owner < 0) return Failed(texts::kNoSuchUser);
  if (owner != self) return Failed(texts::kOtherUser);
  if (!auth::rules::VerifyPassword(o.at(self, 2), password)) return Failed(texts::kWrongPassword);
  return Done(user_id, o.at(self, 1));
}

// `change`, an UPDATE of account $1 returning its e-mail, with the end of
// the account's sessions but $3; the nodes are told of each, as of a
// sign-out. One statement: both or neither.
namespace {
std::string EndingOtherSessions(const char* change) {
  return std::string("WITH changed AS (") + change +
         "), gone AS (DELETE FROM harfiyen_sessions WHERE user_id = $1 AND token_hash <> $3"
         " AND EXISTS (SELECT 1 FROM changed) RETURNING token_hash)"
         " SELECT email, (SELECT count(pg_notify('harfiyen_accounts', 'session ' || token_hash)) FROM gone)"
         " FROM changed";
}
}  // namespace

StoreResult PostgresAccounts::ChangeEmail(const std::string& user_id, std::string email, const std::string& keep) {
  email = auth::LowerAscii(std::move(email));
  if (!auth::rules::PlausibleEmail(email)) return Failed(texts::kBadEmail);
  Impl::Lease c(*impl_);
  const std::string sql =
      EndingOtherSessions("UPDATE harfiyen_accounts SET email = $2 WHERE user_id = $1 RETURNING email");
  Outcome o = c.Run(sql.c_str(), {user_id, email, keep});
  if (!o.ok()) {
    if (o.state == kUniqueViolation && o.constraint == "harfiyen_accounts_email") return Failed(texts::kEmailInUse);
    return Failed(Impl::SaveFailed(o));
  }
  if (o.count() == 0) return Failed(texts::kNoSuchUser);
  return Done(user_id, email);
}

StoreResult PostgresAccounts::ChangePassword(const std::string& user_id, std::string password,
                                             const std::string& keep) {
  WipeOnExit wipe{password};
  Impl& m = *impl_;
  {
    Impl::Lease c(m);
    Outcome o = c.Run("SELECT 1 FROM harfiyen_accounts WHERE user_id = $1", {user_id});
    if (!o.ok()) return Failed(Impl::ReadFailed(o));
    if (o.count() == 0) return Failed(texts::kNoSuchUser);
  }
  if (!auth::rules::LongEnough(password)) return Failed(texts::kWeakPassword);
  std::string hash;
  if (!m.sodium_ready || !auth::rules::HashPassword(password, m.cost, &hash)) return Failed(texts::kCannotProtect);
  Impl::Lease c(m);
  const std::string sql =
      EndingOtherSessions("UPDATE harfiyen_accounts SET password_hash = $2 WHERE user_id = $1 RETURNING email");
  Outcome o = c.Run(sql.c_str(), {user_id, hash, keep});
  if (!o.ok()) return Failed(Impl::SaveFailed(o));
  if (o.count() == 0) return Failed(texts::kNoSuchUser);  // erased while hashing
  return Done(user_id, o.at(0, 0));
}

StoreResult PostgresAccounts::Erase(const std::string& user_id) {
  Impl::Lease c(*impl_);
  // The sessions go with the account (ON DELETE CASCADE); the other nodes
  // are told in the same transaction.
  Outcome o = c.Run(
      "WITH gone AS (DELETE FROM harfiyen_accounts WHERE user_id = $1 RETURNING user_id, email)"
      " SELECT user_id, email, pg_notify('harfiyen_accounts', 'account ' || user_id) FROM gone",
      {user_id});
  if (!o.ok()) return Failed(Impl::SaveFailed(o));
  if (o.count() == 0) return Failed(texts::kNoSuchUser);
  return Done(o.at(0, 0), o.at(0, 1));
}

std::optional<auth::Account> PostgresAccounts::Find(const std::string& user_id, bool* failed) {
  Impl::Lease c(*impl_);
  Outcome o = c.Run("SELECT user_id, email FROM harfiyen_accounts WHERE user_id = $1", {user_id});
  // An empty return means either no such account or a failed query, as count() is 0 for both; this
  // flag tells them apart. Callers that do not care may pass null.
  if (failed) *failed = !o.ok();
  if (o.count() == 0) return std::nullopt;
  return auth::Account{o.at(0, 0), o.at(0, 1)};
}

std::optional<auth::StoredSession> PostgresAccounts::Session(const std::string& token_hash, bool* failed) {
  Impl::Lease c(*impl_);
  Outcome o = c.Run("SELECT user_id, signed_in_ms, last_used_ms FROM harfiyen_sessions WHERE token_hash = $1",
                    {token_hash});
  if (failed) *failed = !o.ok();
  if (o.count() == 0) return std::nullopt;
  // The token field carries the hash it was looked up by, which is what PutSession later matches
  // on.
  return auth::StoredSession{o.at(0, 0), token_hash, o.number(0, 1), o.number(0, 2)};
}

// The times only move forward: with 500 stored, a late write of 400 leaves 500, so nodes writing
// out of order cannot undo a newer use or sign-in.
bool PostgresAccounts::PutSession(const auth::StoredSession& s) {
  Impl::Lease c(*impl_);
  // Only a session that is still there: one revoked meanwhile on another
  // node stays revoked.
  Outcome o = c.Run(
      "UPDATE harfiyen_sessions SET signed_in_ms = greatest(signed_in_ms, $2::bigint),"
      " last_used_ms = greatest(last_used_ms, $3::bigint) WHERE token_hash = $1 AND user_id = $4",
      {s.token, std::to_string(s.signed_in_ms), std::to_string(s.last_used_ms), s.user_id});
  if (!o.ok()) return false;
  // The affected row count comes as text. An UPDATE that matches nothing is a success to the
  // database, so this case has to be detected here.
  if (PQcmdTuples(o.rows.get()) == std::string("0")) {
    // The statement left no error of its own, so this gives SaveError a reason to show.
    impl_->Remember("the session was revoked");
    return false;
  }
  return true;
}

bool PostgresAccounts::EraseSession(const std::string& token_hash) {
  Impl::Lease c(*impl_);
  Outcome o = c.Run(
      "WITH gone AS (DELETE FROM harfiyen_sessions WHERE token_hash = $1 RETURNING token_hash)"
      " SELECT pg_notify('harfiyen_accounts', 'session ' || token_hash) FROM gone",
      {token_hash});
  // True also when there was no such session; in that case no notification goes out.
  return o.ok();
}

std::optional<std::vector<std::string>> PostgresAccounts::Existing(const std::vector<std::string>& token_hashes) {
  std::vector<std::string> out;
  // Nothing to ask, so no connection is taken. An empty list means that none exist, while nullopt
  // means the query failed.
  if (token_hashes.empty()) return out;
  Impl::Lease c(*impl_);
  // The whole list travels as one JSON array parameter, so the SQL stays the same for any length.
  // The hashes come back in no set order, and one given twice comes back once.
  const std::string list = db::Value(token_hashes).dump();
  Outcome o = c.Run(
      "SELECT token_hash FROM harfiyen_sessions WHERE token_hash IN (SELECT jsonb_array_elements_text($1::jsonb))",
      {list});
  if (!o.ok()) return std::nullopt;
  for (int i = 0; i < o.count(); ++i) out.push_back(o.at(i, 0));
  return out;
}

void PostgresAccounts::EraseUnusedSince(int64_t before_ms) {
  Impl::Lease c(*impl_);
  // The limit itself is kept: with 1000, a session last used at 999 goes and one at 1000 stays.
  // The outcome is not returned; a failure is only remembered.
  c.Run("DELETE FROM harfiyen_sessions WHERE last_used_ms < $1::bigint", {std::to_string(before_ms)});
}

bool PostgresAccounts::EraseSessionsOf(const std::string& user_id, std::vector<std::string>* erased) {
  Impl::Lease c(*impl_);
  Outcome o = c.Run(
      "WITH gone AS (DELETE FROM harfiyen_sessions WHERE user_id = $1 RETURNING token_hash)"
      " SELECT token_hash, count(pg_notify('harfiyen_accounts', 'session ' || token_hash)) FROM gone"
      " GROUP BY token_hash",
      {user_id});
  if (!o.ok()) return false;
  if (erased) {
    for (int i = 0; i < o.count(); ++i) erased->push_back(o.at(i, 0));
  }
  return true;
}

std::string PostgresAccounts::SaveError() const {
  // Locked because Remember may replace the string from another thread while it is being copied.
  std::lock_guard lock(impl_->mutex);
  return "The account store could not save the change: " + impl_->last_error;
}

}  // namespace hf::server
