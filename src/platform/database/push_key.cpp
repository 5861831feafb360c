#include "platform/database/push_key.hpp"

namespace hf::db {
namespace {
constexpr char kChars[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
}

PushKeyGenerator::PushKeyGenerator(uint64_t seed) : random_(seed ? seed : std::random_device{}()) {}

std::string PushKeyGenerator::Next(int64_t now_ms) {
  std::lock_guard lock(mutex_);
  if (now_ms < 0) now_ms = 0;
  bool count_up = now_ms <= last_time_;
  if (count_up) {
    // Count up the random part; in the (astronomically unlikely) case that it
    // is all at its top, move the time on by one millisecond instead.
    int i = 11;
    while (i >= 0 && last_random_[i] == 63) last_random_[i--] = 0;
    if (i >= 0) {
      ++last_random_[i];
      now_ms = last_time_;
    } else {
      now_ms = last_time_ + 1;
      count_up = false;
    }
  }
  if (!count_up) {
    for (auto& r : last_random_) r = static_cast<uint8_t>(random_() & 63);
  }
  last_time_ = now_ms;

  std::string key(20, '-');
  int64_t t = now_ms;
  for (int i = 7; i >= 0; --i) {
    key[i] = kChars[t & 63];
    t >>= 6;
  }
  for (int i = 0; i < 12; ++i) key[8 + i] = kChars[last_random_[i]];
  return key;
}

}  // namespace hf::db
