#pragma once
// Unique child keys that sort in the order they were made (Reference::Push).
//
// 20 characters from "-0-9A-Z_a-z" (in ASCII order): 8 encode the time in
// milliseconds, 12 are random. Within one millisecond, or when the clock goes
// back, the time part stays and the random part counts up by one, so the keys
// of one generator always sort in creation order. None reads as an integer
// key.
#include <array>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>

namespace hf::db {

class PushKeyGenerator {
 public:
  explicit PushKeyGenerator(uint64_t seed = 0);  // 0: a random seed
  std::string Next(int64_t now_ms);              // thread-safe

 private:
  std::mutex mutex_;
  std::mt19937_64 random_;
  int64_t last_time_ = -1;
  std::array<uint8_t, 12> last_random_{};
};

}  // namespace hf::db
