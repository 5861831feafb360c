#include "server/backend.hpp"

#include "platform/engine/log.hpp"
#include "server/access_rules.hpp"
#include "server/client.hpp"

#include <algorithm>

namespace hf::server {

Backend::Backend(TreeStore& store, auth::AccountStore& accounts, Executor main, Executor worker,
                 BackendOptions options)
    : store_(store), own_accounts_(std::make_unique<LocalAccounts>(accounts)), accounts_(*own_accounts_),
      main_(std::move(main)), worker_(std::move(worker)), options_(std::move(options)) {
  store_.SetIndexLimit(options_.limits.query_indexes);
}

Backend::Backend(TreeStore& store, server::Accounts& accounts, Executor main, Executor worker,
                 BackendOptions options)
    : store_(store), accounts_(accounts), main_(std::move(main)), worker_(std::move(worker)),
      options_(std::move(options)) {
  store_.SetIndexLimit(options_.limits.query_indexes);
}

void Backend::RunHash(bool throttled, Task t) {
  if (!throttled) return RunOnWorker(std::move(t));
  throttled_waiting_.push_back(std::move(t));
  StartThrottledHashes();
}

void Backend::StartThrottledHashes() {
  while (!throttled_waiting_.empty() && throttled_running_ < std::max<size_t>(1, options_.limits.throttled_hashes)) {
    Task t = std::move(throttled_waiting_.front());
    throttled_waiting_.pop_front();
    ++throttled_running_;
    RunOnWorker([this, t = std::move(t)] {
      t();
      RunOnMain([this] {
        --throttled_running_;
        StartThrottledHashes();
      });
    });
  }
}

void Backend::LoadSessions() {
  sessions_.clear();
  const int64_t now = Now();
  // Shared: sessions are looked up when used; the long unused go.
  if (accounts_.Shared()) accounts_.EraseUnusedSince(now - options_.session_lifetime_ms);
  for (const auto& s : accounts_.Sessions()) {
    if (now - s.last_used_ms > options_.session_lifetime_ms) {
      accounts_.EraseSession(s.token);
      continue;
    }
    // The time read from the store is by definition the one last saved, so it fills both
    // last_used_ms and saved_used_ms.
    sessions_[s.token] = SessionInfo{s.user_id, s.signed_in_ms, s.last_used_ms, s.last_used_ms};
  }
}

// The returned pointer leads into sessions_ and holds only until that session is erased, so
// callers copy what a later task needs.
const SessionInfo* Backend::UseSession(const std::string& token_hash) {
  auto it = sessions_.find(token_hash);
  if (it == sessions_.end()) return nullptr;
  const int64_t now = Now();
  SessionInfo& s = it->second;
  if (now - s.last_used_ms > options_.session_lifetime_ms) {
    sessions_.erase(it);
    if (accounts_.Shared()) {
      RunOnStore([this, token_hash] { accounts_.EraseSession(token_hash); });
    } else {
      accounts_.EraseSession(token_hash);
    }
    return nullptr;
  }
  s.last_used_ms = now;
  // The last use is saved now and then, not at every request.
  if (now - s.saved_used_ms > 3600 * 1000) {
    // A copy, because the task may run after the map entry has changed or gone.
    const auth::StoredSession saved{s.uid, token_hash, s.signed_in_ms, s.last_used_ms};
    if (accounts_.Shared()) {
      s.saved_used_ms = now;  // not tried again at once if it fails
      RunOnStore([this, saved] { accounts_.PutSession(saved); });
    } else if (accounts_.PutSession(saved)) {
      s.saved_used_ms = now;
    }
  }
  return &s;
}

void Backend::AddSession(const std::string& token_hash, const std::string& uid, int64_t now) {
  sessions_[token_hash] = SessionInfo{uid, now, now, now};
}

void Backend::RevokeSession(const std::string& token_hash, Task then) {
  const bool known = sessions_.erase(token_hash) > 0;
  TellSessionEnded(token_hash);
  if (accounts_.Shared()) {
    // Erased in the store even when this node never cached it: the store
    // tells the other nodes.
    RunOnStore([this, token_hash, then = std::move(then)]() mutable {
      if (!accounts_.EraseSession(token_hash))
        log::Error("server: a revoked session could not be erased: " + accounts_.SaveError());
      if (then) RunOnMain(std::move(then));
    });
    return;
  }
  if (known && !accounts_.EraseSession(token_hash))
    log::Error("server: a revoked session could not be erased: " + accounts_.SaveError());
  if (then) RunOnMain(std::move(then));
}

bool Backend::RenewSignIn(const std::string& token_hash) {
  auto it = sessions_.find(token_hash);
  if (it == sessions_.end()) return false;
  SessionInfo& s = it->second;
  const int64_t now = Now();
  // The store goes first: if the save fails, memory keeps the old sign-in time and the caller can
  // report the failure.
  if (!accounts_.PutSession({s.uid, token_hash, now, now})) return false;
  s.signed_in_ms = s.last_used_ms = s.saved_used_ms = now;
  return true;
}

bool Backend::SignedInAgain(const std::string& token_hash, int64_t now) {
  auto it = sessions_.find(token_hash);
  if (it == sessions_.end()) return false;
  SessionInfo& s = it->second;
  s.signed_in_ms = s.last_used_ms = s.saved_used_ms = now;
  return true;
}

bool Backend::NeedsLookUp(const std::string& token_hash) const {
  return accounts_.Shared() && sessions_.count(token_hash) == 0;
}

void Backend::LookUpSession(const std::string& token_hash, std::function<void(bool)> then) {
  ++lookups_;
  // Remembers which recheck was the latest when the question was asked; a different count on
  // return means the answer may predate missed news.
  const uint64_t rechecks = rechecks_;
  RunOnStore([this, token_hash, rechecks, then = std::move(then)]() mutable {
    bool failed = false;
    std::optional<auth::StoredSession> found = accounts_.Session(token_hash, &failed);
    RunOnMain([this, token_hash, rechecks, found = std::move(found), failed, then = std::move(then)]() mutable {
      // Must be worked out before the next line, which empties the set once the last lookup is
      // back.
      const bool revoked = revoked_meanwhile_.count("session " + token_hash) > 0 ||
                           (found && revoked_meanwhile_.count("account " + found->user_id) > 0);
      if (--lookups_ == 0) revoked_meanwhile_.clear();
      if (rechecks != rechecks_) return LookUpSession(token_hash, std::move(then));  // ask again
      // A session already in the map stays as it is, since its times may be newer than those read
      // from the store.
      if (found && !revoked && !sessions_.count(token_hash)) {
        sessions_[token_hash] = SessionInfo{found->user_id, found->signed_in_ms, found->last_used_ms, found->last_used_ms};
      }
      then(failed);
    });
  });
}

void Backend::SessionRevoked(const std::string& token_hash) {
  if (lookups_ > 0) revoked_meanwhile_.insert("session " + token_hash);
  sessions_.erase(token_hash);
  TellSessionEnded(token_hash);
}

void Backend::EndOtherSessions(const std::string& uid, const std::string& keep) {
  std::vector<std::string> ended;
  for (const auto& [hash, s] : sessions_) {
    if (s.uid == uid && hash != keep) ended.push_back(hash);
  }
  for (const auto& hash : ended) {
    if (lookups_ > 0) revoked_meanwhile_.insert("session " + hash);
    sessions_.erase(hash);
  }
  // Also a connection whose session this node no longer caches.
  std::vector<ClientHandler*> clients(clients_.begin(), clients_.end());
  for (ClientHandler* c : clients) {
    if (c->SessionUid() == uid && c->SessionHash() != keep) c->SessionEnded(c->SessionHash());
  }
}

void Backend::TellSessionEnded(const std::string& token_hash) {
  std::vector<ClientHandler*> clients(clients_.begin(), clients_.end());
  for (ClientHandler* c : clients) c->SessionEnded(token_hash);
}

void Backend::AccountErased(const std::string& uid) {
  if (lookups_ > 0) revoked_meanwhile_.insert("account " + uid);
  AccountDeleted(uid, nullptr);
}

void Backend::RecheckSessions() {
  // Counted even when the map is empty, because a lookup may be under way and has to ask again.
  ++rechecks_;
  if (sessions_.empty()) return;
  std::vector<std::string> hashes;
  for (const auto& [hash, s] : sessions_) hashes.push_back(hash);
  RunOnStore([this, hashes = std::move(hashes)]() mutable {
    auto existing = accounts_.Existing(hashes);
    RunOnMain([this, hashes = std::move(hashes), existing = std::move(existing)] {
      if (!existing) {
        log::Warning("server: the sessions could not be checked against the store: " + accounts_.SaveError());
        return;
      }
      std::set<std::string> kept(existing->begin(), existing->end());
      for (const auto& h : hashes) {
        // Goes through SessionRevoked rather than a plain erase, so that a lookup still under way
        // for the same hash learns of it too.
        if (!kept.count(h)) SessionRevoked(h);
      }
    });
  });
}

bool Backend::IsRecent(const std::string& token_hash) const {
  auto it = sessions_.find(token_hash);
  // The limit itself still counts: with the default of five minutes, 300000 ms after the sign-in
  // is recent and 300001 ms is not.
  return it != sessions_.end() && Now() - it->second.signed_in_ms <= options_.recent_sign_in_ms;
}

void Backend::RefreshSignIn(const std::string& token_hash, Task then) {
  RunOnStore([this, token_hash, then = std::move(then)]() mutable {
    std::optional<auth::StoredSession> stored = accounts_.Session(token_hash);
    RunOnMain([this, token_hash, stored = std::move(stored), then = std::move(then)] {
      auto it = sessions_.find(token_hash);
      // Taking the later time means an older stored value cannot undo a newer sign-in here. `then`
      // runs whether or not the session was found, so the caller has to ask IsRecent again.
      if (stored && it != sessions_.end() && stored->user_id == it->second.uid)
        it->second.signed_in_ms = std::max(it->second.signed_in_ms, stored->signed_in_ms);
      then();
    });
  });
}

void Backend::AccountDeleted(const std::string& uid, ClientHandler* except) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (it->second.uid == uid) {
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
  for (ClientHandler* c : clients_) {
    if (c != except) c->AccountGone(uid);
  }
}

std::string Backend::RoomOwner(const std::string& id) const {
  const db::Value* v = store_.Tree().Find({kServerRoot, kRoomOwnersKey, id});
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace hf::server
