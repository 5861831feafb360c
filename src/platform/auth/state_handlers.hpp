#pragma once
// What both account services share: the handlers told when the signed-in
// account changes, and the guard that keeps one failing handler or completion
// from taking the service's thread down with it.
#include "platform/auth/account_service.hpp"

#include <functional>
#include <map>
#include <mutex>

namespace hf::auth {

// Runs `fn`; what it throws is logged, not passed on.
void RunSafely(const std::function<void()>& fn);

// Thread-safe. Raise runs the handlers outside the lock, so a handler may
// subscribe or unsubscribe.
class StateHandlers {
 public:
  SubscriptionId Add(StateHandler handler);
  void Remove(SubscriptionId id);
  void Clear();
  void Raise() const;

 private:
  mutable std::mutex mutex_;
  std::map<SubscriptionId, StateHandler> handlers_;
  SubscriptionId next_ = 1;
};

}  // namespace hf::auth
