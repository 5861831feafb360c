#pragma once
// The calls a network client has in flight, so that Settle can wait until
// every completion has run, and the switch that refuses new calls once the
// client has shut down. Thread-safe.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace hf::net {

class CallCount {
 public:
  // Counts a new call; false (nothing counted) once closed.
  bool Begin() {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    ++count_;
    return true;
  }
  void End() {
    std::lock_guard lock(mutex_);
    if (count_ > 0 && --count_ == 0) idle_.notify_all();
  }
  // True when nothing was in flight before `deadline` passed.
  bool WaitIdle(std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, deadline, [&] { return count_ == 0; });
  }
  bool Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  // Refuses new calls from now on.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // After the calls still in flight were cancelled: nothing is owed any more.
  void Forget() {
    std::lock_guard lock(mutex_);
    count_ = 0;
    idle_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t count_ = 0;
  bool closed_ = false;
};

}  // namespace hf::net
