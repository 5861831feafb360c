#include "platform/auth/state_handlers.hpp"

#include "platform/engine/log.hpp"

#include <exception>
#include <string>
#include <vector>

namespace hf::auth {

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
  std::vector<StateHandler> now;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, h] : handlers_) now.push_back(h);
  }
  for (const auto& h : now) log::RunSafely("accounts: a handler", h);
}

}  // namespace hf::auth
