#pragma once
// What a client may do in a while: token buckets for requests and writes,
// and the count of failed sign-ins, on the server's clock (milliseconds, so
// that tests move it rather than sleep). Single-threaded: the network
// thread's, as the rest of a connection's state.
#include "platform/database/tree.hpp"
#include "platform/database/write_check.hpp"
#include "server/protocol.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace hf::server {

// Up to `burst` at once, refilled at `per_second`. A clock that goes back
// refills nothing and takes nothing away.
class Bucket {
 public:
  Bucket(double burst, int64_t now_ms) : tokens_(burst), at_ms_(now_ms) {}

  // Takes `cost` when that much is left.
  bool Take(double burst, double per_second, int64_t now_ms, double cost = 1) {
    Refill(burst, per_second, now_ms);
    if (tokens_ < cost) return false;
    tokens_ -= cost;
    return true;
  }
  // Milliseconds until `cost` is there (0: now).
  int64_t WaitFor(double burst, double per_second, int64_t now_ms, double cost = 1) {
    Refill(burst, per_second, now_ms);
    if (tokens_ >= cost) return 0;
    if (per_second <= 0) return INT64_MAX;
    return static_cast<int64_t>((cost - tokens_) / per_second * 1000) + 1;
  }

 private:
  void Refill(double burst, double per_second, int64_t now_ms) {
    if (now_ms > at_ms_) tokens_ = std::min(burst, tokens_ + static_cast<double>(now_ms - at_ms_) / 1000 * per_second);
    at_ms_ = now_ms;
  }

  double tokens_;
  int64_t at_ms_;
};

// The size of the records that writes go into, and what each account has
// written lately (Limits::record_bytes, account_write_bytes).
//
// A record's size is measured whole now and then and kept up to date between
// by what each write takes away and adds, so that a small write into a large
// record costs what it writes, not the record's size; another node's writes
// are seen at the next measure.
class WriteQuotas {
 public:
  explicit WriteQuotas(const Limits& limits) : limits_(limits) {}

  struct Verdict {
    Code code = Code::Internal;
    std::string error;  // empty: allowed
    std::vector<std::pair<std::string, size_t>> sizes;  // the records' sizes after the write
  };
  // A write of `parts` by `uid` ("" when nobody is signed in) into `tree` as
  // it is before the write. Allowed: the write's bytes are counted against
  // the account, and Saved() records the sizes it leaves once it is saved.
  Verdict Check(const db::detail::Tree& tree, const std::vector<db::WritePart>& parts, const std::string& uid,
                int64_t now_ms);
  void Saved(const Verdict& allowed, int64_t now_ms);

  // The record a path lies in: its first keys (Main/<kind>/<id>, a day
  // entry Main/Dailies/<day>/<uid>, the server clock).
  static size_t RecordKeys(const std::vector<std::string>& path);

  static constexpr size_t kMaxEntries = 100000;   // records and accounts kept
  static constexpr int64_t kRemeasureMs = 60000;  // a record's whole size

 private:
  struct Size {
    size_t bytes = 0;
    int64_t measured_ms = 0;
  };
  struct Written {
    Bucket bucket;
    int64_t last_ms;
  };
  size_t RecordSize(const db::detail::Tree& tree, const std::string& key, const std::vector<std::string>& path,
                    int64_t now_ms);

  const Limits& limits_;
  std::unordered_map<std::string, Size> sizes_;  // by record path ("a/b/c")
  std::unordered_map<std::string, Written> written_;  // by account
};

// Failed sign-ins by client address and by account (a lower-cased e-mail),
// each with a growing wait before the next try (Limits). Both tables are
// bounded: failures are forgotten after Limits::sign_in_forget_ms, and a
// full table drops its oldest entry.
class FailedSignIns {
 public:
  explicit FailedSignIns(const Limits& limits) : limits_(limits) {}

  // Milliseconds before `address` may try `account` again (0: now; `account`
  // "" for a sign-up, which only its address holds up). Tries under way
  // count as failures until they are known not to be.
  int64_t Wait(const std::string& address, const std::string& account, int64_t now_ms) const;
  // The try goes to the hash workers of throttled sign-ins: its address or
  // account has failed, or the address has another try under way.
  bool UnderThrottle(const std::string& address, const std::string& account, int64_t now_ms) const;
  void Started(const std::string& address, const std::string& account);
  void Ended(const std::string& address, const std::string& account);
  // A wrong password (`account` holds it too) or an unknown address
  // (`account` "").
  void Failed(const std::string& address, const std::string& account, int64_t now_ms);
  // The right password: the account's failures are forgotten (the
  // address's are not, so that one's own account cannot clear them).
  void Succeeded(const std::string& account) { by_account_.erase(account); }

  static constexpr size_t kMaxEntries = 100000;  // per table

 private:
  struct Entry {
    int failures = 0;
    int64_t last_ms = 0;
  };
  using Table = std::unordered_map<std::string, Entry>;
  int64_t WaitOf(const Table& t, const std::string& key, int free, int under_way, int64_t now_ms) const;
  int UnderWay(const std::string& key) const;
  bool Forgotten(const Entry& e, int64_t now_ms) const { return now_ms - e.last_ms > limits_.sign_in_forget_ms; }
  void Count(Table& t, const std::string& key, int64_t now_ms);

  const Limits& limits_;
  Table by_address_, by_account_;
  std::unordered_map<std::string, int> in_flight_;  // tries under way, by address and by "@" account
};

}  // namespace hf::server
