#pragma once
// The accounts and sessions harfiyen-server signs its clients in with.
//
// A single node keeps them in its own account store (LocalAccounts, the
// SQLite file under --data-dir); its live sessions are all in memory and the
// store only keeps them across restarts. Nodes sharing a PostgreSQL store
// keep them in that database (PostgresAccounts): there a node's sessions are
// a cache of the store's, filled when a token is first used on the node and
// emptied of what another node revoked.
//
// Every call may wait on a database: the server makes them on its workers,
// except the few a single node makes on its network thread (Shared() false:
// the local store answers from memory).
#include "platform/auth/account_store.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hf::server {

class Accounts {
 public:
  virtual ~Accounts() = default;

  // True when other nodes share these accounts.
  virtual bool Shared() const { return false; }
  virtual bool CanHash() const = 0;

  // A new account with a first session (the hash of its token), in one
  // transaction.
  virtual auth::StoreResult Create(std::string email, std::string password, int64_t now_ms,
                                   const std::string& token_hash) = 0;
  // A sign-in: the account of `email` and `password`, with a new session.
  virtual auth::StoreResult SignIn(std::string email, std::string password, const std::string& token_hash,
                                   int64_t now_ms) = 0;
  virtual auth::StoreResult CheckCredential(const std::string& user_id, std::string email, std::string password) = 0;
  // A change of e-mail or password ends every other session of the account
  // (all but `keep`, the hash of the session making it) in the same
  // transaction; shared stores tell the other nodes as for a sign-out.
  virtual auth::StoreResult ChangeEmail(const std::string& user_id, std::string email, const std::string& keep) = 0;
  virtual auth::StoreResult ChangePassword(const std::string& user_id, std::string password,
                                           const std::string& keep) = 0;
  // The account and every session of it.
  virtual auth::StoreResult Erase(const std::string& user_id) = 0;
  // Nothing, with *failed set, also when the store could not be asked.
  virtual std::optional<auth::Account> Find(const std::string& user_id, bool* failed = nullptr) = 0;

  // Sessions, keyed by the hash of their token (StoredSession::token).
  // Every stored session (a single node loads them all at start).
  virtual std::vector<auth::StoredSession> Sessions() = 0;
  // One session, as the store holds it now (*failed: it could not be asked).
  virtual std::optional<auth::StoredSession> Session(const std::string& token_hash, bool* failed = nullptr) = 0;
  // Saves a session's times; false when it could not be saved or (shared)
  // no longer exists.
  virtual bool PutSession(const auth::StoredSession& s) = 0;
  virtual bool EraseSession(const std::string& token_hash) = 0;
  // Which of `token_hashes` the store still holds; nullopt when it cannot say.
  virtual std::optional<std::vector<std::string>> Existing(const std::vector<std::string>& token_hashes) = 0;
  // Sessions last used before `before_ms` go.
  virtual void EraseUnusedSince(int64_t before_ms) { (void)before_ms; }
  // Every session of the account goes (an operator suspended it or signed
  // it out); false when the store could not save that. `erased` (when given)
  // gets the hashes of the sessions that went, also when others could not
  // go. Shared stores tell the other nodes, as for a sign-out.
  virtual bool EraseSessionsOf(const std::string& user_id, std::vector<std::string>* erased) = 0;

  // The reason of the last failed save.
  virtual std::string SaveError() const = 0;
};

// A node's own account store.
class LocalAccounts final : public Accounts {
 public:
  explicit LocalAccounts(auth::AccountStore& store) : store_(store) {}

  bool CanHash() const override { return store_.CanHash(); }
  auth::StoreResult Create(std::string email, std::string password, int64_t now_ms,
                           const std::string& token_hash) override;
  auth::StoreResult SignIn(std::string email, std::string password, const std::string& token_hash,
                           int64_t now_ms) override;
  auth::StoreResult CheckCredential(const std::string& user_id, std::string email, std::string password) override {
    return store_.CheckCredential(user_id, std::move(email), std::move(password));
  }
  auth::StoreResult ChangeEmail(const std::string& user_id, std::string email, const std::string& keep) override {
    return store_.ChangeEmail(user_id, std::move(email), &keep);
  }
  auth::StoreResult ChangePassword(const std::string& user_id, std::string password,
                                   const std::string& keep) override {
    return store_.ChangePassword(user_id, std::move(password), &keep);
  }
  auth::StoreResult Erase(const std::string& user_id) override { return store_.Erase(user_id); }
  std::optional<auth::Account> Find(const std::string& user_id, bool* failed = nullptr) override {
    if (failed) *failed = false;
    return store_.Find(user_id);
  }
  std::vector<auth::StoredSession> Sessions() override { return store_.ServerSessions(); }
  std::optional<auth::StoredSession> Session(const std::string& token_hash, bool* failed = nullptr) override;
  bool PutSession(const auth::StoredSession& s) override { return store_.PutServerSession(s); }
  bool EraseSession(const std::string& token_hash) override { return store_.EraseServerSession(token_hash); }
  std::optional<std::vector<std::string>> Existing(const std::vector<std::string>& token_hashes) override;
  bool EraseSessionsOf(const std::string& user_id, std::vector<std::string>* erased) override;
  std::string SaveError() const override { return store_.SaveError(); }

 private:
  auth::AccountStore& store_;
};

}  // namespace hf::server
