#include "server/accounts.hpp"

#include <unordered_set>

namespace hf::server {

auth::StoreResult LocalAccounts::Create(std::string email, std::string password, int64_t now_ms,
                                        const std::string& token_hash) {
  return store_.Create(std::move(email), std::move(password), now_ms,
                       auth::NewSession{auth::NewSession::Kind::Server, token_hash, now_ms});
}

auth::StoreResult LocalAccounts::SignIn(std::string email, std::string password, const std::string& token_hash,
                                        int64_t now_ms) {
  auth::StoreResult res = store_.CheckPassword(std::move(email), std::move(password));
  // Without a saved session the sign-in fails even though the password was right, and the result
  // then carries the store's save error.
  if (res.ok() && !store_.PutServerSession({res.account.user_id, token_hash, now_ms, now_ms}))
    res = auth::StoreResult{store_.SaveError(), {}};
  return res;
}

std::optional<auth::StoredSession> LocalAccounts::Session(const std::string& token_hash, bool* failed) {
  if (failed) *failed = false;
  for (auto& s : store_.ServerSessions()) {
    if (s.token == token_hash) return s;
  }
  return std::nullopt;
}

// The answer follows the order of `token_hashes`; when none is stored it is an empty list, which
// differs from nullopt.
std::optional<std::vector<std::string>> LocalAccounts::Existing(const std::vector<std::string>& token_hashes) {
  std::unordered_set<std::string> stored;
  for (const auto& s : store_.ServerSessions()) stored.insert(s.token);
  std::vector<std::string> out;
  for (const auto& h : token_hashes) {
    if (stored.count(h)) out.push_back(h);
  }
  return out;
}

bool LocalAccounts::EraseSessionsOf(const std::string& user_id, std::vector<std::string>* erased) {
  bool saved = true;
  for (const auto& s : store_.ServerSessions()) {
    if (s.user_id != user_id) continue;
    if (!store_.EraseServerSession(s.token)) {
      saved = false;
    } else if (erased) {
      erased->push_back(s.token);
    }
  }
  return saved;
}

}  // namespace hf::server
