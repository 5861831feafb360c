#pragma once
// Single-instance holder for the long-lived components. Each type T keeps its
// own instance, lock and quitting flag. The first Instance() finds a T in the
// loaded scene or creates one on a new object that survives scene loads;
// once an instance of T has been destroyed, none is handed out again.
#include <atomic>
#include <mutex>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

namespace hf {

template <class T>
class Singleton : public engine::ComponentOf<T> {
 public:
  static T* Instance() {
    if (applicationIsQuitting) {
      log::Warning("[Singleton] Instance '" + std::string(T::kTypeName) +
                   "' already destroyed on application quit. Won't create again - returning null.");
      return nullptr;
    }
    std::lock_guard guard(_lock);
    if (!_instance) {
      auto& eng = engine::Engine::Current();
      auto found = eng.FindObjectsOfType<T>(true);
      _instance = found.empty() ? nullptr : found.front();
      if (found.size() > 1) {
        log::Error(
            "[Singleton] Something went really wrong - there should never be more than 1 singleton! Reopening "
            "the scene might fix it.");
      } else if (found.empty()) {
        auto* obj = eng.CreateObject("(singleton) " + std::string(T::kTypeName));
        _instance = obj->template AddComponent<T>();
        eng.DontDestroyOnLoad(obj);
      } else {
        log::Info("[Singleton] Using instance already created: " + found.front()->gameObject()->name);
      }
    }
    return _instance.get();
  }

  // The instance when there is a live one; never finds nor creates one (for
  // teardown, when making one would be wrong).
  static T* Existing() {
    std::lock_guard guard(_lock);
    return _instance.get();
  }

  // Forgets the instance and the quitting flag (a fresh run in tests).
  static void ResetForTests() {
    std::lock_guard guard(_lock);
    _instance.reset();
    applicationIsQuitting = false;
  }

  static bool IsQuitting() { return applicationIsQuitting; }

  void OnDestroy() override {
    applicationIsQuitting = true;
    OnSingletonDestroy();
  }

 protected:
  virtual void OnSingletonDestroy() {}

 private:
  static inline engine::Ref<T> _instance;
  static inline std::mutex _lock;
  static inline std::atomic<bool> applicationIsQuitting{false};
};

}  // namespace hf
