#include "server/metrics.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace hf::server {

namespace {

std::string Number(double v) {
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (std::isnan(v)) return "NaN";
  // Plain decimals ("0.0001", "5"), never an exponent: bounds read as written.
  char text[400];
  const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
  if (end.ec != std::errc()) return std::to_string(v);
  return std::string(text, end.ptr);
}

class Page {
 public:
  void Family(std::string_view name, std::string_view type, std::string_view help) {
    text_ += "# HELP ";
    text_ += name;
    text_ += ' ';
    text_ += help;
    text_ += "\n# TYPE ";
    text_ += name;
    text_ += ' ';
    text_ += type;
    text_ += '\n';
  }
  void Sample(std::string_view name, uint64_t v, std::string_view label = {}, std::string_view value = {}) {
    SampleText(name, std::to_string(v), label, value);
  }
  void SampleText(std::string_view name, const std::string& v, std::string_view label = {},
                  std::string_view value = {}) {
    text_ += name;
    if (!label.empty()) {
      text_ += '{';
      text_ += label;
      text_ += "=\"";
      text_ += value;  // label values here are the code's own words: nothing to escape
      text_ += "\"}";
    }
    text_ += ' ';
    text_ += v;
    text_ += '\n';
  }
  void Gauge(std::string_view name, std::string_view help, uint64_t v) {
    Family(name, "gauge", help);
    Sample(name, v);
  }
  void Count(std::string_view name, std::string_view help, uint64_t v) {
    Family(name, "counter", help);
    Sample(name, v);
  }
  template <size_t N, class Values>
  void Counts(std::string_view name, std::string_view help, std::string_view label,
              const std::array<std::string_view, N>& names, const Values& values) {
    Family(name, "counter", help);
    for (size_t i = 0; i < N; ++i) Sample(name, Get(values[i]), label, names[i]);
  }
  void Histo(std::string_view name, std::string_view help, const Histogram& h) {
    Family(name, "histogram", help);
    const auto buckets = h.Buckets();
    uint64_t total = 0;
    const std::string bucket = std::string(name) + "_bucket";
    for (size_t i = 0; i < Histogram::kBounds.size(); ++i) {
      total += buckets[i];
      Sample(bucket, total, "le", Number(Histogram::kBounds[i]));
    }
    total += buckets.back();
    Sample(bucket, total, "le", "+Inf");
    SampleText(std::string(name) + "_sum", Number(h.Sum()));
    // The count as the buckets add up, so that +Inf and _count agree even
    // while another thread observes.
    Sample(std::string(name) + "_count", total);
  }
  std::string Take() { return std::move(text_); }

 private:
  static uint64_t Get(const Counter& c) { return c.Get(); }
  static uint64_t Get(uint64_t v) { return v; }
  std::string text_;
};

}  // namespace

void Histogram::Observe(double seconds) {
  if (!(seconds >= 0)) seconds = 0;  // a clock that went back, or NaN
  size_t i = 0;
  while (i < kBounds.size() && seconds > kBounds[i]) ++i;
  buckets_[i].Add();
  count_.Add();
  sum_ns_.Add(static_cast<uint64_t>(std::llround(std::min(seconds, 1e9) * 1e9)));
}

std::array<uint64_t, Histogram::kBounds.size() + 1> Histogram::Buckets() const {
  std::array<uint64_t, kBounds.size() + 1> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = buckets_[i].Get();
  return out;
}

size_t RequestKind(std::string_view op) {
  for (size_t i = 0; i + 1 < kRequestKinds.size(); ++i)
    if (kRequestKinds[i] == op) return i;
  return kRequestKinds.size() - 1;
}

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t total = 0, resident = 0;
  if (!(statm >> total >> resident)) return 0;
  const long page = ::sysconf(_SC_PAGESIZE);
  return resident * static_cast<size_t>(page > 0 ? page : 4096);
}

size_t OpenDescriptors() {
  std::error_code ec;
  size_t n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n ? n - 1 : 0;  // the listing's own
}

std::string MetricsText(const ServerMetrics& m, const MetricsGauges& g) {
  static constexpr std::array<std::string_view, 12> kCodeNames = {
      "bad_request",  "unknown_op",   "invalid",      "unauthenticated",        "token_refused", "permission_denied",
      "auth_failed",  "too_large",    "rate_limited", "too_many_subscriptions", "unavailable",   "internal"};
  Page p;
  p.Gauge("harfiyen_connections_open", "Game connections open now.", g.connections_open);
  p.Count("harfiyen_connections_accepted_total", "Game connections taken since the start.",
          m.connections_accepted.Get());
  p.Counts("harfiyen_connections_refused_total", "Game connections refused as they came, by the cap that refused them.",
           "reason", kRefusalNames, m.connections_refused);
  p.Counts("harfiyen_connections_dropped_total", "Game connections cut off by a limit, by the limit.", "reason",
           kDropNames, m.connections_dropped);
  p.Gauge("harfiyen_sessions_signed_in", "Game connections signed in to an account now.", g.sessions_signed_in);
  p.Counts("harfiyen_requests_total", "Requests received, by operation.", "op", kRequestKinds, m.requests);
  p.Counts("harfiyen_writes_total", "Writes acknowledged (durable), by operation.", "op", kRequestKinds, m.writes);
  p.Counts("harfiyen_refusals_total", "Requests answered with an error, by its code.", "code", kCodeNames, m.refusals);
  p.Histo("harfiyen_write_to_listener_seconds",
          "From a write's arrival until its change was queued for every listener of it.", m.write_to_listener);
  p.Gauge("harfiyen_outgoing_queued_bytes", "Bytes queued for game clients and not yet written.",
          g.outgoing_queued_bytes);
  p.Count("harfiyen_outgoing_bytes_total", "Bytes queued for game clients since the start.", g.outgoing_bytes_total);
  p.Gauge("harfiyen_subscriptions", "Live subscriptions of every connection.", g.subscriptions);
  p.Gauge("harfiyen_store_pending_writes", "Writes applied and not yet durable.", g.pending_writes);
  p.Histo("harfiyen_store_commit_seconds", "From a write's handing to the store until it was durable.",
          m.store_commit);
  p.Counts("harfiyen_sign_ins_total", "Sessions begun, by how: a password, a new account, a game's saved token.",
           "method", kSignInNames, m.sign_ins);
  p.Counts("harfiyen_sign_ins_failed_total",
           "Sign-ins refused: a wrong password or an unknown address, or a token unknown, expired or revoked.",
           "method", kSignInNames, m.sign_ins_failed);
  if (g.changelog_lag) {
    p.Family("harfiyen_changelog_lag_changes", "gauge",
             "Changes of the shared store's log announced and not yet applied by this node.");
    p.Sample("harfiyen_changelog_lag_changes", static_cast<uint64_t>(std::max<int64_t>(0, *g.changelog_lag)));
  }
  p.Counts("harfiyen_admin_refusals_total", "Requests to the admin address refused, by reason.", "reason",
           kAdminRefusalNames, g.admin_refusals);
  p.Gauge("process_resident_memory_bytes", "Resident memory size in bytes.", ResidentBytes());
  p.Gauge("process_open_fds", "Number of open file descriptors.", OpenDescriptors());
  return p.Take();
}

}  // namespace hf::server
