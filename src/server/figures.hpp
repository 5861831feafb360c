#pragma once
// The last hour of a node's figures for the operator's console: one sample
// every few seconds of a few series (connections, sessions, writes a second,
// memory, …), kept in a ring, so that the console draws the hour without a
// metrics database behind it. A counter's series keeps its rate (per second
// between two samples), a gauge's its value.
//
// Thread-safe (a sampler adds on the network thread, the console reads).
#include "platform/database/value.hpp"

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

}  // namespace hf::server
