#pragma once
// The e-mail/password account service, as the game sees it. An embedded
// store (EmbeddedAccounts) and a
// network client of harfiyen-server implement the same interface.
//
// Every call that asks the service something completes later, exactly once
// and within a bounded time, with an AuthResult: cancelled, failed (with an
// error text) or succeeded (with the account concerned). The network client
// fails a call that the server has not answered in time with "timed out"
// (also while the server cannot be reached) and cancels what is in flight at
// Shutdown. Completions and the sign-in state event run on the service's own
// thread, never on the frame thread: handlers store values and raise flags
// for the frame thread to poll.
//
// The signed-in account survives a restart: the service knows it from its
// construction on, before any call. The network client then checks the saved
// session with the server in the background; only the server's refusal of it
// (expired, revoked, the account deleted) signs the player out, through the
// sign-in state event.
//
// The sign-in state event is raised when the signed-in account changes: a
// sign-in or creation of another account, a sign-out, a deletion. It carries
// nothing; the handler reads CurrentAccount(). A change of e-mail or password
// keeps the same account signed in and raises no event.
//
// E-mail addresses are compared without regard to the case of ASCII letters.
// Passwords have at least 6 characters.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hf::auth {

enum class Status { Cancelled, Failed, Succeeded };
std::string_view ToString(Status s);

struct Account {
  std::string user_id;  // stable for the account's life; a valid database key
  std::string email;
  bool IsValid() const { return !user_id.empty(); }
  friend bool operator==(const Account&, const Account&) = default;
};

struct AuthResult {
  Status status = Status::Failed;
  std::string error;          // set when Failed or Cancelled
  std::optional<Account> user;  // the account concerned, when Succeeded
  bool ok() const { return status == Status::Succeeded; }
};

struct EmailCredential {
  std::string email;
  std::string password;
};

using Completion = std::function<void(const AuthResult&)>;
using StateHandler = std::function<void()>;
using SubscriptionId = std::uint64_t;  // 0 is never a subscription

class AccountService {
 public:
  virtual ~AccountService() = default;

  // Creates the account and signs it in. Fails when the e-mail is taken.
  virtual void CreateAccount(std::string email, std::string password, Completion done) = 0;
  virtual void SignIn(std::string email, std::string password, Completion done) = 0;
  // At once: CurrentAccount() is empty when this returns.
  virtual void SignOut() = 0;
  virtual std::optional<Account> CurrentAccount() const = 0;
  std::string CurrentUserId() const;  // "" when nobody is signed in

  // `handler` runs on the service thread after each change of the signed-in
  // account. Subscribing does not run it.
  virtual SubscriptionId SubscribeStateChanged(StateHandler handler) = 0;
  virtual void Unsubscribe(SubscriptionId id) = 0;

  // Confirms the current account's credential; changing the e-mail or the
  // password and deleting need a sign-in or re-authentication made recently.
  virtual void Reauthenticate(EmailCredential credential, Completion done) = 0;
  virtual void ChangeEmail(std::string new_email, Completion done) = 0;
  virtual void ChangePassword(std::string new_password, Completion done) = 0;
  // Deletes the current account at the service and signs it out.
  virtual void DeleteAccount(Completion done) = 0;

  // How long Settle waits unless told otherwise.
  static constexpr std::chrono::milliseconds kSettleDeadline{60000};
  // Blocks until no call is in flight or `deadline` has passed; true when
  // nothing is in flight (headless runs, tests). A no-op (false) when called
  // from a completion.
  virtual bool Settle(std::chrono::milliseconds deadline = kSettleDeadline) = 0;
  // Ends the service's work for the run, waiting at most `deadline` for the
  // calls in flight; the rest are cancelled. No handler runs after it returns.
  virtual void Shutdown(std::chrono::milliseconds deadline) = 0;
};

}  // namespace hf::auth
