#include "server/backend.hpp"

#include "platform/engine/log.hpp"
#include "server/access_rules.hpp"
#include "server/client.hpp"

namespace hf::server {

Backend::Backend(TreeStore& store, auth::AccountStore& accounts, Executor main, Executor worker,
                 BackendOptions options)
    : store_(store), accounts_(accounts), main_(std::move(main)), worker_(std::move(worker)),
      options_(std::move(options)) {}

void Backend::LoadSessions() {
  sessions_.clear();
  const int64_t now = Now();
  for (const auto& s : accounts_.ServerSessions()) {
    if (now - s.last_used_ms > options_.session_lifetime_ms) {
      accounts_.EraseServerSession(s.token);
      continue;
    }
    sessions_[s.token] = SessionInfo{s.user_id, s.signed_in_ms, s.last_used_ms, s.last_used_ms};
  }
}

const SessionInfo* Backend::UseSession(const std::string& token_hash) {
  auto it = sessions_.find(token_hash);
  if (it == sessions_.end()) return nullptr;
  const int64_t now = Now();
  SessionInfo& s = it->second;
  if (now - s.last_used_ms > options_.session_lifetime_ms) {
    accounts_.EraseServerSession(token_hash);
    sessions_.erase(it);
    return nullptr;
  }
  s.last_used_ms = now;
  // The last use is saved now and then, not at every request.
  if (now - s.saved_used_ms > 3600 * 1000) {
    if (accounts_.PutServerSession({s.uid, token_hash, s.signed_in_ms, s.last_used_ms})) s.saved_used_ms = now;
  }
  return &s;
}

void Backend::AddSession(const std::string& token_hash, const std::string& uid, int64_t now) {
  sessions_[token_hash] = SessionInfo{uid, now, now, now};
}

void Backend::RevokeSession(const std::string& token_hash) {
  if (sessions_.erase(token_hash) == 0) return;
  if (!accounts_.EraseServerSession(token_hash))
    log::Error("server: a revoked session could not be erased: " + accounts_.SaveError());
}

bool Backend::RenewSignIn(const std::string& token_hash) {
  auto it = sessions_.find(token_hash);
  if (it == sessions_.end()) return false;
  SessionInfo& s = it->second;
  const int64_t now = Now();
  if (!accounts_.PutServerSession({s.uid, token_hash, now, now})) return false;
  s.signed_in_ms = s.last_used_ms = s.saved_used_ms = now;
  return true;
}

bool Backend::IsRecent(const std::string& token_hash) const {
  auto it = sessions_.find(token_hash);
  return it != sessions_.end() && Now() - it->second.signed_in_ms <= options_.recent_sign_in_ms;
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
