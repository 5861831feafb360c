/*
 * Keeps callbacks under increasing ids behind one mutex and runs them through a guard that logs
 * whatever they throw.
 */
#include "platform/auth/state_handlers.hpp"

#include "platform/engine/log.hpp"

#include <exception>
#include <string>
#include <vector>

namespace hf::auth {

void RunSafely(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    log::Error(std::string("accounts: a handler failed: ") + e.what());
  } catch (...) {
    log::Error("accounts: a handler failed");
  }
}

SubscriptionId StateHandlers::Add(StateHandler handler) {
  std::lock_guard lock(mutex_);
  const SubscriptionId id = next_++;
  handlers_[id] = std::move(handler);
  return id;
}

void StateHandlers::Remove(SubscriptionId id) {
  std::lock_guard lock(mutex_);
  handlers_.erase(id);
}

void StateHandlers::Clear() {
  std::lock_guard lock(mutex_);
  handlers_.clear();
}

void StateHandlers::Raise() const {
  // Handlers run from this copy in id order, so one removed after the copy was made still runs
  // this once, and one added meanwhile waits for the next Raise.
  std::vector<StateHandler> now;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, h] : handlers_) now.push_back(h);
  }
  for (const auto& h : now) RunSafely(h);
}

}  // namespace hf::auth
