#pragma once
// The accounts and sessions of nodes sharing a PostgreSQL store, in tables of
// their own next to the tree's:
//   harfiyen_accounts(user_id, email UNIQUE, password_hash, created_ms)
//   harfiyen_sessions(token_hash, user_id → harfiyen_accounts ON DELETE CASCADE,
//                     signed_in_ms, last_used_ms)
// as the node's own store keeps them: e-mails lower-cased (ASCII), Argon2id
// password hashes, sessions by the SHA-256 hash of their token (the token
// itself is never stored). The database enforces one account per e-mail
// across every node: of two sign-ups with one address, one commits and the
// other is told the address is in use.
//
// A revoked session (a sign-out, or the other sessions of an account whose
// e-mail or password changed) and an erased account are told on the channel
// "harfiyen_accounts" ("session <hash>", "account <uid>"), in the
// transaction that makes the change, so that the other nodes drop what they
// cached (StoreFollower listens).
//
// Thread-safe: each call takes a connection of its own from a small pool
// (ConnectToStore: bounded connect and statement times). Statements are fixed
// text; every value goes as a parameter.
#include "server/accounts.hpp"

#include <memory>
#include <string>

namespace hf::server {

class PostgresAccounts final : public Accounts {
 public:
  // Connects, and makes the tables when they are missing. Nullptr, with
  // `error` (never showing the password), when it cannot.
  static std::unique_ptr<PostgresAccounts> Open(const std::string& url, auth::HashCost cost, std::string* error);
  ~PostgresAccounts() override;

  bool Shared() const override { return true; }
  bool CanHash() const override;
  auth::StoreResult Create(std::string email, std::string password, int64_t now_ms,
                           const std::string& token_hash) override;
  auth::StoreResult SignIn(std::string email, std::string password, const std::string& token_hash,
                           int64_t now_ms) override;
  auth::StoreResult CheckCredential(const std::string& user_id, std::string email, std::string password) override;
  auth::StoreResult ChangeEmail(const std::string& user_id, std::string email, const std::string& keep) override;
  auth::StoreResult ChangePassword(const std::string& user_id, std::string password, const std::string& keep) override;
  auth::StoreResult Erase(const std::string& user_id) override;
  std::optional<auth::Account> Find(const std::string& user_id, bool* failed = nullptr) override;
  // Sessions are looked up one by one: none are loaded at start.
  std::vector<auth::StoredSession> Sessions() override { return {}; }
  std::optional<auth::StoredSession> Session(const std::string& token_hash, bool* failed = nullptr) override;
  bool PutSession(const auth::StoredSession& s) override;
  bool EraseSession(const std::string& token_hash) override;
  std::optional<std::vector<std::string>> Existing(const std::vector<std::string>& token_hashes) override;
  void EraseUnusedSince(int64_t before_ms) override;
  bool EraseSessionsOf(const std::string& user_id, std::vector<std::string>* erased) override;
  std::string SaveError() const override;

 private:
  struct Impl;
  explicit PostgresAccounts(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The channel of account and session changes.
inline constexpr const char* kAccountsChannel = "harfiyen_accounts";

}  // namespace hf::server
