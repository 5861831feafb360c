#include "server/quotas.hpp"

namespace hf::server {

int64_t FailedSignIns::WaitOf(const Table& t, const std::string& key, int free, int64_t now_ms) const {
  auto it = t.find(key);
  if (it == t.end() || Forgotten(it->second, now_ms) || it->second.failures < free) return 0;
  // The first delay at the free count, doubled at each failure past it.
  int64_t delay = std::max<int64_t>(0, limits_.sign_in_delay_ms);
  for (int i = free; i < it->second.failures && delay < limits_.sign_in_max_delay_ms; ++i) delay *= 2;
  delay = std::min(delay, limits_.sign_in_max_delay_ms);
  return std::max<int64_t>(0, it->second.last_ms + delay - now_ms);
}

int64_t FailedSignIns::Wait(const std::string& address, const std::string& account, int64_t now_ms) const {
  int64_t wait = WaitOf(by_address_, address, limits_.sign_in_failures_per_address, now_ms);
  if (!account.empty())
    wait = std::max(wait, WaitOf(by_account_, account, limits_.sign_in_failures_per_account, now_ms));
  return wait;
}

bool FailedSignIns::UnderThrottle(const std::string& address, const std::string& account, int64_t now_ms) const {
  if (auto it = in_flight_.find(address); it != in_flight_.end() && it->second > 0) return true;
  if (auto it = by_address_.find(address); it != by_address_.end() && !Forgotten(it->second, now_ms)) return true;
  if (account.empty()) return false;
  auto it = by_account_.find(account);
  return it != by_account_.end() && !Forgotten(it->second, now_ms);
}

void FailedSignIns::Ended(const std::string& address) {
  auto it = in_flight_.find(address);
  if (it != in_flight_.end() && --it->second <= 0) in_flight_.erase(it);
}

void FailedSignIns::Failed(const std::string& address, const std::string& account, int64_t now_ms) {
  Count(by_address_, address, now_ms);
  if (!account.empty()) Count(by_account_, account, now_ms);
}

void FailedSignIns::Count(Table& t, const std::string& key, int64_t now_ms) {
  auto it = t.find(key);
  if (it == t.end()) {
    if (t.size() >= kMaxEntries) {
      for (auto e = t.begin(); e != t.end();) e = Forgotten(e->second, now_ms) ? t.erase(e) : std::next(e);
      if (t.size() >= kMaxEntries) {
        t.erase(std::min_element(t.begin(), t.end(), [](const auto& a, const auto& b) {
          return a.second.last_ms < b.second.last_ms;
        }));
      }
    }
    it = t.emplace(key, Entry{}).first;
  } else if (Forgotten(it->second, now_ms)) {
    it->second = Entry{};
  }
  ++it->second.failures;
  it->second.last_ms = now_ms;
}

}  // namespace hf::server
