#pragma once
// What both account services share: the handlers told when the signed-in
// account changes. Each handler and completion runs under log::RunSafely, so
// one that throws cannot take the service's thread down with it.
#include "platform/auth/account_service.hpp"

#include <functional>
#include <map>
#include <mutex>

namespace hf::auth {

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
