#pragma once
// What every connection of harfiyen-server shares: the tree store, the
// account store, the live sessions and the connections themselves. Lives on
// the server's network thread; account-store calls that hash a password run
// on workers (RunOnWorker) and come back through RunOnMain.
//
// With accounts shared by several nodes (Accounts::Shared()) the live
// sessions are a cache of the store's: a token this node has not seen is
// looked up in the store on a worker (LookUpSession), a session another node
// revoked is dropped when the store says so (SessionRevoked, AccountErased,
// RecheckSessions), and every call to the store runs on a worker.
#include "platform/auth/account_store.hpp"
#include "server/accounts.hpp"
#include "server/metrics.hpp"
#include "server/protocol.hpp"
#include "server/quotas.hpp"
#include "server/tree_store.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace hf::server {

class ClientHandler;

using Task = std::function<void()>;
using Executor = std::function<void(Task)>;

struct BackendOptions {
  Limits limits;
  std::set<std::string> bot_names;        // rooms keyed by these are bot rooms
  int64_t session_lifetime_ms = int64_t{30} * 24 * 3600 * 1000;  // after the last use
  int64_t recent_sign_in_ms = 5 * 60 * 1000;
  std::string server_name = "harfiyen-server";
};

// One live session: the account it signs in and when.
struct SessionInfo {
  std::string uid;
  int64_t signed_in_ms = 0;
  int64_t last_used_ms = 0;
  int64_t saved_used_ms = 0;  // last_used_ms as last saved
};

class Backend {
 public:
  Backend(TreeStore& store, auth::AccountStore& accounts, Executor main, Executor worker, BackendOptions options);
  Backend(TreeStore& store, server::Accounts& accounts, Executor main, Executor worker, BackendOptions options);

  TreeStore& Store() { return store_; }
  server::Accounts& Accounts() { return accounts_; }
  const BackendOptions& Options() const { return options_; }
  int64_t Now() const { return store_.Now(); }
  void RunOnMain(Task t) { main_(std::move(t)); }
  void RunOnWorker(Task t) { worker_(std::move(t)); }
  // A password hash on a worker. `throttled` (FailedSignIns::UnderThrottle):
  // at most Limits::throttled_hashes of these run at once and the others
  // wait their turn here, so that the other workers stay free for sign-ups
  // and sign-ins that are not under throttle.
  void RunHash(bool throttled, Task t);
  FailedSignIns& SignIns() { return sign_ins_; }
  // What the metrics page counts (any thread may read it).
  ServerMetrics& Metrics() { return metrics_; }
  WriteQuotas& Quotas() { return quotas_; }
  // Calls to a shared account store that hash nothing: on workers of their
  // own when the server has them, so that they never wait behind hashes.
  void SetStoreExecutor(Executor e) { store_work_ = std::move(e); }
  void RunOnStore(Task t) { (store_work_ ? store_work_ : worker_)(std::move(t)); }

  // Sessions, by the hash of their token. Loaded from the account store.
  void LoadSessions();
  // The live session of `token_hash` (touched: its last use is now), or
  // nothing when it is unknown or expired (an expired one is forgotten).
  const SessionInfo* UseSession(const std::string& token_hash);
  void AddSession(const std::string& token_hash, const std::string& uid, int64_t now);
  // Forgets the session and erases it from the store; `then` runs on the
  // network thread once the store has it (or failed to). A connection that
  // holds the session is told.
  void RevokeSession(const std::string& token_hash, Task then = {});
  // The store has ended every session of `uid` but `keep` (a change of
  // e-mail or password): they are forgotten, their connections told.
  void EndOtherSessions(const std::string& uid, const std::string& keep);
  // Marks the session's sign-in as now (re-authentication).
  bool RenewSignIn(const std::string& token_hash);
  // The same, for a session whose new sign-in time the store already has.
  bool SignedInAgain(const std::string& token_hash, int64_t now);

  // Shared accounts: true when `token_hash` must be looked up in the store
  // before UseSession can say.
  bool NeedsLookUp(const std::string& token_hash) const;
  // Looks it up on a worker; `then(failed)` runs on the network thread, with
  // the session known to UseSession when the store has it (failed: the store
  // could not be asked).
  void LookUpSession(const std::string& token_hash, std::function<void(bool failed)> then);
  // What other nodes did, as the store tells: a session revoked, an account
  // erased (their connections here are told), or — after the news may have
  // been missed — every cached session checked against the store.
  void SessionRevoked(const std::string& token_hash);
  void AccountErased(const std::string& uid);
  void RecheckSessions();

  // A shared tree store: brings this node's tree up to what the store holds
  // (the follower's catch-up); true when anything was applied. A write the
  // access rules refuse is checked again after it, since the refusal may
  // come from a tree that had not heard another node's write yet.
  void SetCatchUp(std::function<bool()> catch_up) { catch_up_ = std::move(catch_up); }
  bool CatchUp() { return catch_up_ && catch_up_(); }
  bool IsRecent(const std::string& token_hash) const;
  // Shared accounts: takes the session's sign-in time from the store when it
  // is later (a re-authentication through another node); `then` on the
  // network thread.
  void RefreshSignIn(const std::string& token_hash, Task then);
  // The account was deleted: its sessions are forgotten and every connection
  // using one of them is told.
  void AccountDeleted(const std::string& uid, ClientHandler* except);
  size_t SessionCount() const { return sessions_.size(); }

  void Register(ClientHandler* c) { clients_.insert(c); }
  void Unregister(ClientHandler* c) { clients_.erase(c); }
  const std::set<ClientHandler*>& Clients() const { return clients_; }

  // Who created room `id` ("" when nobody is recorded).
  std::string RoomOwner(const std::string& id) const;

 private:
  void TellSessionEnded(const std::string& token_hash);

  TreeStore& store_;
  std::unique_ptr<server::Accounts> own_accounts_;  // the wrapper of a local store
  server::Accounts& accounts_;
  Executor main_, worker_, store_work_;
  BackendOptions options_;
  ServerMetrics metrics_;
  FailedSignIns sign_ins_{options_.limits};
  WriteQuotas quotas_{options_.limits};
  std::deque<Task> throttled_waiting_;
  size_t throttled_running_ = 0;
  void StartThrottledHashes();
  std::unordered_map<std::string, SessionInfo> sessions_;
  // Shared accounts: what the store revoked while lookups were under way
  // ("session <hash>", "account <uid>"), so that their answers, read before,
  // are not taken; and a count of full rechecks, after which they ask again.
  size_t lookups_ = 0;
  std::set<std::string> revoked_meanwhile_;
  uint64_t rechecks_ = 0;
  std::function<bool()> catch_up_;
  std::set<ClientHandler*> clients_;
};

// The server's own records in the tree, out of every client's reach.
inline const char* const kRoomOwnersKey = "RoomOwners";

}  // namespace hf::server
