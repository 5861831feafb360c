#pragma once
// The last hour of a node's figures for the operator's console: one sample
// every few seconds of a few series (connections, sessions, requests and
// writes a second, failed sign-ins, memory, …), kept in a ring, so that the
// console draws the hour without a metrics database behind it. A counter's
// series keeps its rate between two samples, a gauge's its value.
//
// Thread-safe (a sampler adds on the network thread, the console reads).
#include "platform/database/value.hpp"
#include "server/metrics.hpp"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hf::server {

struct FigureSeries {
  std::string name;   // "connections"
  std::string title;  // "Open connections"
  std::string unit;   // "/s", "MiB", "" …
  bool counter = false;  // samples are a running total; the series is its rate
  double per_seconds = 1;  // a counter's rate: per second (1), per minute (60), …
};

class FigureHistory {
 public:
  // An hour of samples 5 s apart by default.
  explicit FigureHistory(std::vector<FigureSeries> series, size_t keep = 720);

  const std::vector<FigureSeries>& Series() const { return series_; }
  // One sample of every series, in the order of Series(): `at_ms` its time
  // (milliseconds since 1970), `elapsed_s` the seconds since the previous
  // sample (for the rates). A value missing (too few) is no value.
  void Add(int64_t at_ms, double elapsed_s, const std::vector<double>& values);
  size_t Size() const;
  // {"times": [ms…], "series": [{"name", "title", "unit", "values": [v or null…]}…]}
  db::Value Json() const;

 private:
  std::vector<FigureSeries> series_;
  size_t keep_;
  mutable std::mutex mutex_;
  std::deque<int64_t> times_;
  std::vector<std::deque<std::optional<double>>> values_;
  std::vector<std::optional<double>> last_counter_;
};

// The node's own series (the console's figures page), and one sample of
// them: the gauges as they stand now, the counters as the running totals of
// `metrics` (requests and acknowledged writes of every operation, failed
// sign-ins of every method).
struct NodeFigures {
  size_t connections = 0;
  size_t sessions = 0;
  size_t subscriptions = 0;
  uint64_t commits = 0;  // commit groups so far
  size_t queued_bytes = 0;
  double resident_mib = 0;
};
std::vector<FigureSeries> NodeFigureSeries();
std::vector<double> NodeFigureSample(const NodeFigures& now, const ServerMetrics& metrics);

}  // namespace hf::server
