#include "server/quotas.hpp"

namespace hf::server {

int64_t FailedSignIns::WaitOf(const Table& t, const std::string& key, int free, int under_way,
                              int64_t now_ms) const {
  auto it = t.find(key);
  const bool counted = it != t.end() && !Forgotten(it->second, now_ms);
  // Tries under way count as failures until they are known not to be, so
  // that many at once do not all pass while the first are hashed.
  const int failures = (counted ? it->second.failures : 0) + under_way;
  if (failures < free) return 0;
  // The first delay at the free count, doubled at each failure past it.
  int64_t delay = std::max<int64_t>(0, limits_.sign_in_delay_ms);
  for (int i = free; i < failures && delay < limits_.sign_in_max_delay_ms; ++i) delay *= 2;
  delay = std::min(delay, limits_.sign_in_max_delay_ms);
  if (under_way > 0 || !counted) return std::max<int64_t>(1, delay);
  return std::max<int64_t>(0, it->second.last_ms + delay - now_ms);
}

int FailedSignIns::UnderWay(const std::string& key) const {
  auto it = in_flight_.find(key);
  return it == in_flight_.end() ? 0 : it->second;
}

int64_t FailedSignIns::Wait(const std::string& address, const std::string& account, int64_t now_ms) const {
  int64_t wait = WaitOf(by_address_, address, limits_.sign_in_failures_per_address, UnderWay(address), now_ms);
  if (!account.empty()) {
    wait = std::max(wait, WaitOf(by_account_, account, limits_.sign_in_failures_per_account,
                                 UnderWay("@" + account), now_ms));
  }
  return wait;
}

void FailedSignIns::Started(const std::string& address, const std::string& account) {
  ++in_flight_[address];
  if (!account.empty()) ++in_flight_["@" + account];
}

bool FailedSignIns::UnderThrottle(const std::string& address, const std::string& account, int64_t now_ms) const {
  if (UnderWay(address) > 0) return true;
  if (auto it = by_address_.find(address); it != by_address_.end() && !Forgotten(it->second, now_ms)) return true;
  if (account.empty()) return false;
  auto it = by_account_.find(account);
  return it != by_account_.end() && !Forgotten(it->second, now_ms);
}

void FailedSignIns::Ended(const std::string& address, const std::string& account) {
  auto drop = [this](const std::string& key) {
    auto it = in_flight_.find(key);
    if (it != in_flight_.end() && --it->second <= 0) in_flight_.erase(it);
  };
  drop(address);
  if (!account.empty()) drop("@" + account);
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

namespace hf::server {

namespace {

size_t JsonBytes(const db::Value& v) {
  return v.is_null() ? 0 : v.dump(-1, ' ', false, db::Value::error_handler_t::replace).size();
}

std::string Joined(const std::vector<std::string>& path, size_t keys) {
  std::string out;
  for (size_t i = 0; i < keys && i < path.size(); ++i) {
    if (i) out += '/';
    out += path[i];
  }
  return out;
}

}  // namespace

size_t WriteQuotas::RecordKeys(const std::vector<std::string>& path) {
  if (path.size() >= 2 && path[0] == "Main" && path[1] == "Dailies") return 4;
  if (!path.empty() && path[0] == "Main") return 3;
  return 2;
}

size_t WriteQuotas::RecordSize(const db::detail::Tree& tree, const std::string& key,
                               const std::vector<std::string>& path, int64_t now_ms) {
  auto it = sizes_.find(key);
  if (it != sizes_.end() && now_ms - it->second.measured_ms <= kRemeasureMs && now_ms >= it->second.measured_ms)
    return it->second.bytes;
  if (sizes_.size() >= kMaxEntries) sizes_.clear();  // a cache: measured again when asked
  const db::Value* v = tree.Find(path);
  Size s{v ? JsonBytes(*v) : 0, now_ms};
  sizes_[key] = s;
  return s.bytes;
}

WriteQuotas::Verdict WriteQuotas::Check(const db::detail::Tree& tree, const std::vector<db::WritePart>& parts,
                                        const std::string& uid, int64_t now_ms) {
  std::vector<std::pair<std::string, size_t>> after;  // each record's size after the write
  size_t written = 0;
  for (const auto& p : parts) {
    const size_t bytes = JsonBytes(p.value);
    written += bytes;
    for (const auto& k : p.path) written += k.size() + 1;
    const size_t keys = RecordKeys(p.path);
    if (p.path.size() < keys) {
      // Above its records (a whole table): the value is at least as large
      // as the records it holds.
      if (bytes > limits_.record_bytes)
        return {Code::TooLarge, "the value holds more than " + std::to_string(limits_.record_bytes) + " bytes", {}};
      continue;
    }
    const std::string key = Joined(p.path, keys);
    auto at = std::find_if(after.begin(), after.end(), [&](const auto& e) { return e.first == key; });
    if (at == after.end()) {
      after.emplace_back(key, RecordSize(tree, key, {p.path.begin(), p.path.begin() + keys}, now_ms));
      at = after.end() - 1;
    }
    // What the part replaces goes, what it holds comes (with its key when
    // it is new).
    const db::Value* old = tree.Find(p.path);
    const size_t gone = old ? (p.path.size() == keys ? at->second : JsonBytes(*old)) : 0;
    size_t size = at->second > gone ? at->second - gone : 0;
    if (bytes > 0) size += bytes + (old ? 0 : p.path.back().size() + 4);
    at->second = size;
    if (size > limits_.record_bytes)
      return {Code::TooLarge,
              "the record \"" + key + "\" would hold more than " + std::to_string(limits_.record_bytes) + " bytes",
              {}};
  }
  if (!uid.empty() && limits_.account_write_bytes > 0) {
    const double burst = static_cast<double>(limits_.account_write_bytes);
    const double rate = burst * 1000 / static_cast<double>(std::max<int64_t>(1, limits_.account_write_window_ms));
    auto it = written_.find(uid);
    if (it == written_.end()) {
      if (written_.size() >= kMaxEntries) {
        // Accounts quiet for a window are full again: nothing is lost.
        for (auto e = written_.begin(); e != written_.end();)
          e = now_ms - e->second.last_ms > limits_.account_write_window_ms ? written_.erase(e) : std::next(e);
      }
      it = written_.emplace(uid, Written{Bucket(burst, now_ms), now_ms}).first;
    }
    it->second.last_ms = now_ms;
    if (!it->second.bucket.Take(burst, rate, now_ms, static_cast<double>(std::min<size_t>(written, limits_.account_write_bytes))))
      return {Code::RateLimited, "the account has written more than " + std::to_string(limits_.account_write_bytes) +
                                     " bytes in " + std::to_string(limits_.account_write_window_ms / 1000) +
                                     " seconds; wait",
              {}};
  }
  return {Code::Internal, {}, std::move(after)};
}

void WriteQuotas::Saved(const Verdict& allowed, int64_t now_ms) {
  for (const auto& [key, bytes] : allowed.sizes) {
    auto it = sizes_.find(key);
    if (it == sizes_.end()) {
      sizes_[key] = Size{bytes, now_ms};
    } else {
      it->second.bytes = bytes;  // measured_ms stays: measured whole again in time
    }
  }
}

}  // namespace hf::server
