/*
 * Collects tasks under a mutex and runs them in batches, logging a std::exception from one task so
 * that the rest still run.
 */
#include "platform/engine/frame_queue.hpp"

#include "platform/engine/log.hpp"

#include <exception>

namespace hf::engine {

void FrameQueue::Post(Task task) {
  if (!task) return;
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

size_t FrameQueue::Drain() {
  std::deque<Task> now;
  {
    std::lock_guard lock(mutex_);
    // Swapping lets the mutex go before tasks run; a task calling Post would otherwise deadlock.
    now.swap(tasks_);
  }
  for (auto& t : now) {
    try {
      t();
    } catch (const std::exception& e) {
      log::Error(std::string("frame task failed: ") + e.what());
    }
  }
  return now.size();
}

size_t FrameQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

}  // namespace hf::engine
