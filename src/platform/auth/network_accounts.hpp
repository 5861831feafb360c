#pragma once
// The account service of harfiyen-server, reached through the game's link
// (platform/net/server_link.hpp; the messages are those of
// src/server/PROTOCOL.md). Passwords go to the server only, which keeps
// their Argon2id hashes; the game keeps none.
//
// A sign-in or a new account gives a session token. The signed-in account
// (user id, e-mail) and its token are kept per server address in the data
// folder ("online-sessions.json", readable by its owner only), the token
// sealed with the installation's key (platform/keystore), so that the
// sign-in survives a restart: the constructor restores it and reports it at
// once. On every connection the token is checked with the server; only the
// server's refusal of it (expired, revoked, the account deleted elsewhere)
// signs the player out, through the sign-in state event. A dropped
// connection never does.
//
// Every request carries the token of the account signed in when it was
// made. Completions and the sign-in state event run on the link's thread.
#include "platform/auth/account_service.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace hf::net {
class ServerLink;
}

namespace hf::auth {

struct NetworkAccountsOptions {
  std::chrono::milliseconds call_timeout{20000};  // a call the server has not answered by then fails
  std::string file_name = "online-sessions.json";  // inside the data folder
  std::string key_file = "save.key";               // the installation's key, inside the data folder
};

class NetworkAccounts final : public AccountService {
 public:
  // `link` must outlive this object; its owner starts it. `data_dir` empty:
  // the sign-in is not kept past the run.
  NetworkAccounts(net::ServerLink& link, std::filesystem::path data_dir, NetworkAccountsOptions options = {});
  ~NetworkAccounts() override;  // Shutdown with no wait
  NetworkAccounts(const NetworkAccounts&) = delete;
  NetworkAccounts& operator=(const NetworkAccounts&) = delete;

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

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace hf::auth
