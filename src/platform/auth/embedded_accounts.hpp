#pragma once
// The embedded account service: the game's default. Accounts live in one
// SQLite file under the data folder ("accounts.sqlite3"): user id, e-mail and
// an Argon2id hash of the password (libsodium's crypto_pwhash_str, which
// carries its own salt and cost); the plain password is never stored or
// logged. The signed-in account is kept there as well (user id, a random
// session token and the time of the last sign-in), so it survives a restart
// of the game, as a hosted service keeps it.
//
// One service thread runs the calls in order. A call that changes something
// commits it (WAL, synchronous=FULL) before its state event and completion
// run; when saving fails, the call fails and nothing changes. When the file
// cannot be opened or is damaged, the error is logged and the service runs
// in memory only.
//
// "Recent" sign-in (needed to change the e-mail or the password and to
// delete) means within AccountsOptions::recent_sign_in_ms of the clock.
//
// Test controls: Settle, HoldCompletions and ReleaseHeld, FailNext.
#include "platform/auth/account_service.hpp"
#include "platform/auth/account_store.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace hf::auth {

// Milliseconds since 1970-01-01 00:00 UTC.
using Clock = std::function<int64_t()>;

struct AccountsOptions {
  Clock clock;  // sign-in times of the session; default: the system clock
  std::string file_name = "accounts.sqlite3";
  // Argon2id cost: the store's default (HashCost). A stored hash keeps the
  // cost it was made with; a sign-in re-hashes one made with another cost.
  uint64_t hash_passes = HashCost{}.passes;
  size_t hash_memory_bytes = HashCost{}.memory_bytes;
  int64_t recent_sign_in_ms = 5 * 60 * 1000;

  // The smallest cost libsodium allows: for tests only.
  static AccountsOptions CheapHashForTests();
};

// Which calls a fault applies to (FailNext).
enum class AccountOp { Any, Create, SignIn, Reauthenticate, ChangeEmail, ChangePassword, Delete };

class EmbeddedAccounts final : public AccountService {
 public:
  // Reads the file before returning. `data_dir` empty: memory only.
  explicit EmbeddedAccounts(std::filesystem::path data_dir, AccountsOptions options = {});
  ~EmbeddedAccounts() override;  // finishes the calls made, then stops
  EmbeddedAccounts(const EmbeddedAccounts&) = delete;
  EmbeddedAccounts& operator=(const EmbeddedAccounts&) = delete;

  void CreateAccount(std::string email, std::string password, Completion done) override;
  void SignIn(std::string email, std::string password, Completion done) override;
  void SignOut() override;
  std::optional<Account> CurrentAccount() const override;
  SubscriptionId SubscribeStateChanged(StateHandler handler) override;
  void Unsubscribe(SubscriptionId id) override;
  void Reauthenticate(EmailCredential credential, Completion done) override;
  void ChangeEmail(std::string new_email, Completion done) override;
  void ChangePassword(std::string new_password, Completion done) override;
  void DeleteAccount(Completion done) override;
  bool Settle(std::chrono::milliseconds deadline = kSettleDeadline) override;
  void Shutdown(std::chrono::milliseconds deadline) override;

  // While holding, completions are kept (the call itself takes effect, and
  // its state event runs); ReleaseHeld runs the kept ones in order on the
  // service thread. Settle does not wait for kept completions.
  void HoldCompletions(bool hold);
  void ReleaseHeld();
  std::size_t HeldCount() const;
  // The next call of kind `op` completes with `status` and `error` and
  // changes nothing.
  void FailNext(AccountOp op = AccountOp::Any, Status status = Status::Failed, std::string error = "injected fault");

  // False when running in memory only.
  bool IsPersistent();
  // Why the service runs in memory only; empty when it keeps a file.
  std::string MemoryOnlyReason() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hf::auth
