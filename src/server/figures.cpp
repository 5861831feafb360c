#include "server/figures.hpp"

#include <cmath>

namespace hf::server {

FigureHistory::FigureHistory(std::vector<FigureSeries> series, size_t keep)
    : series_(std::move(series)), keep_(keep ? keep : 1), values_(series_.size()), last_counter_(series_.size()) {}

void FigureHistory::Add(int64_t at_ms, double elapsed_s, const std::vector<double>& values) {
  std::lock_guard lock(mutex_);
  times_.push_back(at_ms);
  for (size_t i = 0; i < series_.size(); ++i) {
    std::optional<double> v;
    if (i < values.size() && std::isfinite(values[i])) v = values[i];
    if (series_[i].counter) {
      std::optional<double> rate;
      // A counter that went back (a restart of its source) starts over.
      if (v && last_counter_[i] && elapsed_s > 0 && *v >= *last_counter_[i])
        rate = (*v - *last_counter_[i]) / elapsed_s * series_[i].per_seconds;
      last_counter_[i] = v;
      v = rate;
    }
    values_[i].push_back(v);
    if (values_[i].size() > keep_) values_[i].pop_front();
  }
  if (times_.size() > keep_) times_.pop_front();
}

size_t FigureHistory::Size() const {
  std::lock_guard lock(mutex_);
  return times_.size();
}

db::Value FigureHistory::Json() const {
  std::lock_guard lock(mutex_);
  db::Value out = {{"times", db::Value::array()}, {"series", db::Value::array()}};
  for (int64_t t : times_) out["times"].push_back(t);
  for (size_t i = 0; i < series_.size(); ++i) {
    db::Value values = db::Value::array();
    for (const auto& v : values_[i]) values.push_back(v ? db::Value(*v) : db::Value());
    out["series"].push_back({{"name", series_[i].name},
                             {"title", series_[i].title},
                             {"unit", series_[i].unit},
                             {"values", std::move(values)}});
  }
  return out;
}

namespace {

template <size_t N>
double Total(const std::array<Counter, N>& counters) {
  uint64_t sum = 0;
  for (const Counter& c : counters) sum += c.Get();
  return static_cast<double>(sum);
}

}  // namespace

std::vector<FigureSeries> NodeFigureSeries() {
  return {
      {"connections", "Open connections", "", false},
      {"sessions", "Signed-in sessions", "", false},
      {"subscriptions", "Subscriptions", "", false},
      {"requests", "Requests", "/s", true},
      {"writes", "Writes acknowledged", "/s", true},
      {"failed_sign_ins", "Failed sign-ins", "/min", true, 60},
      {"commits", "Store commits", "/s", true},
      {"queued", "Bytes queued for clients", "KiB", false},
      {"memory", "Memory (resident)", "MiB", false},
  };
}

std::vector<double> NodeFigureSample(const NodeFigures& now, const ServerMetrics& metrics) {
  return {static_cast<double>(now.connections),
          static_cast<double>(now.sessions),
          static_cast<double>(now.subscriptions),
          Total(metrics.requests),
          Total(metrics.writes),
          Total(metrics.sign_ins_failed),
          static_cast<double>(now.commits),
          static_cast<double>(now.queued_bytes) / 1024.0,
          now.resident_mib};
}

}  // namespace hf::server
