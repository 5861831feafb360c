#pragma once
// What a client may do in a while: token buckets for requests and writes,
// on the server's clock (milliseconds, so that tests move it rather than
// sleep). Single-threaded, as the rest of a connection's state.
#include <algorithm>
#include <cstdint>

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

}  // namespace hf::server
