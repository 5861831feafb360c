#pragma once
// Work handed to the frame thread from any thread. The engine drains it at
// the start of every frame, in the order it was posted.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace hf::engine {

class FrameQueue {
 public:
  using Task = std::function<void()>;

  // Thread-safe; never runs `task` inline.
  void Post(Task task);
  // Runs what is queued now (tasks posted while draining wait for the next
  // drain). Returns how many ran. Frame thread only.
  size_t Drain();
  size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
};

}  // namespace hf::engine
