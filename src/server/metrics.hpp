#pragma once
// What a node counts for the operator's metrics page (GET /metrics on the
// admin address, in the Prometheus text exposition format). Counting is
// cheap enough for every message: relaxed atomic increments, no lock, no
// allocation; the page reads them from another thread. The figures that
// the network thread owns (connections open, bytes queued, sessions) are
// read when the page is asked for, on that thread (MetricsGauges).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hf::server {

class Counter {
 public:
  void Add(uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
  uint64_t Get() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> value_{0};
};

// Seconds, in fixed buckets from 100 µs to 10 s.
class Histogram {
 public:
  static constexpr std::array<double, 16> kBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                     0.05,   0.1,     0.25,   0.5,   1,      2.5,   5,     10};
  void Observe(double seconds);
  // Counts in each bucket (not cumulative; the last one is past every bound).
  std::array<uint64_t, kBounds.size() + 1> Buckets() const;
  uint64_t Count() const { return count_.Get(); }
  double Sum() const { return static_cast<double>(sum_ns_.Get()) / 1e9; }

 private:
  std::array<Counter, kBounds.size() + 1> buckets_;
  Counter count_, sum_ns_;
};

// The protocol's operations (PROTOCOL.md), a bounded set of labels; any
// other name counts as "other".
inline constexpr std::array<std::string_view, 17> kRequestKinds = {
    "db.get",         "db.set",         "db.update",      "db.remove",           "db.sub",
    "db.unsub",       "db.ready",       "ping",           "account.create",      "account.signIn",
    "account.resume", "account.signOut", "account.reauth", "account.changeEmail", "account.changePassword",
    "account.delete", "other"};
size_t RequestKind(std::string_view op);

// Why a connection was refused when it came, or dropped later.
enum class Refusal : size_t { Total, PerAddress, kCount };
enum class Drop : size_t { ReceiveTimeout, UnreadBytes, OutgoingBudget, TooManyRequests, kCount };
inline constexpr std::array<std::string_view, 2> kRefusalNames = {"total", "per_address"};
// How a session began: a password, a new account, a game's saved token.
enum class SignIn : size_t { Password, NewAccount, Token, kCount };
inline constexpr std::array<std::string_view, 3> kSignInNames = {"password", "new_account", "token"};
inline constexpr std::array<std::string_view, 4> kDropNames = {"receive_timeout", "unread_bytes", "outgoing_budget",
                                                               "too_many_requests"};

struct ServerMetrics {
  Counter connections_accepted;
  std::array<Counter, static_cast<size_t>(Refusal::kCount)> connections_refused;
  std::array<Counter, static_cast<size_t>(Drop::kCount)> connections_dropped;
  std::array<Counter, kRequestKinds.size()> requests;  // received, by operation
  std::array<Counter, kRequestKinds.size()> writes;    // acknowledged, by operation
  std::array<Counter, 12> refusals;                    // answers with an error, by Code
  std::array<Counter, static_cast<size_t>(SignIn::kCount)> sign_ins, sign_ins_failed;
  // From a write's arrival until its change has been handed to every
  // subscriber's queue; and from a write's handing to the storage until it
  // is durable.
  Histogram write_to_listener, store_commit;

  void Requested(std::string_view op) { requests[RequestKind(op)].Add(); }
  void Written(std::string_view op) { writes[RequestKind(op)].Add(); }
  void Refused(Refusal r) { connections_refused[static_cast<size_t>(r)].Add(); }
  void Dropped(Drop d) { connections_dropped[static_cast<size_t>(d)].Add(); }
  void SignedIn(SignIn how) { sign_ins[static_cast<size_t>(how)].Add(); }
  void SignInFailed(SignIn how) { sign_ins_failed[static_cast<size_t>(how)].Add(); }
};

// Figures read on the network thread when the page is asked for.
struct MetricsGauges {
  size_t connections_open = 0;
  size_t sessions_signed_in = 0;  // connections with a session
  size_t outgoing_queued_bytes = 0;
  uint64_t outgoing_bytes_total = 0;  // queued since the start
  size_t subscriptions = 0;
  size_t pending_writes = 0;  // applied, not yet durable
  std::optional<int64_t> changelog_lag;  // a shared store: changes announced, not yet applied here
  // The admin address's own refusals, by reason (AdminServer::Refusals).
  std::array<uint64_t, 5> admin_refusals{};
};
inline constexpr std::array<std::string_view, 5> kAdminRefusalNames = {"unauthenticated", "cross_site", "too_large",
                                                                       "bad_request", "connections"};

// The whole page, with "# HELP" and "# TYPE" for every family and every
// label of a bounded set written (zero or not).
std::string MetricsText(const ServerMetrics& m, const MetricsGauges& g);
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// The process's resident memory (bytes) and open descriptors; 0 when unknown.
size_t ResidentBytes();
size_t OpenDescriptors();

}  // namespace hf::server
