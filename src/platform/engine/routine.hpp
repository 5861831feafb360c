#pragma once
// Timed routines: C++20 coroutines run by the engine on the frame thread.
//
//   Routine Countdown() {
//     co_await Wait(1.0);   // one second of game time
//     co_await NextFrame();
//   }
//   StartRoutine(Countdown());
//
// A routine runs at once until its first wait. Waits follow the game clock,
// so at time scale 0 they stand still. A routine belongs to a component and
// stops when that component's object is destroyed or deactivated.
#include <coroutine>
#include <cstdint>
#include <exception>

namespace hf::engine {

class Routine {
 public:
  struct promise_type {
    // What the routine waits for when suspended.
    double wakeAt = 0;         // game time, for Wait
    int64_t wakeFrame = -1;    // frame number, for NextFrame
    bool done = false;
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      done = true;
      return {};
    }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = o.handle_;
      o.handle_ = {};
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  // Hands the coroutine over (to the engine's scheduler).
  Handle Release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

 private:
  Handle handle_;
};

// Identifies a started routine, for StopRoutine. 0 is no routine.
using RoutineId = uint64_t;

// co_await Wait(seconds): resume once that much game time has passed.
struct Wait {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// co_await NextFrame(): resume in the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

}  // namespace hf::engine
