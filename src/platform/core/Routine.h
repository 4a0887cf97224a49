#pragma once
// Frame-stepped routines as C++20 coroutines, owned by the component that started them.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace fm {

class Routine {
 public:
  struct promise_type {
    double wakeTime = 0;        // game time at which to resume
    uint64_t wakeFrame = 0;     // frame at which to resume
    uint64_t suspendFrame = 0;  // never resume in the frame that suspended
    bool cancelled = false;
    uint64_t id = 0;  // given by the owner when it starts the routine
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  Handle GetHandle() const { return h_; }
  bool Done() const { return !h_ || h_.done(); }
  void Reset() {
    if (h_) h_.destroy();
    h_ = nullptr;
  }

 private:
  Handle h_;
};

// Marks the suspending routine with the frame it stopped in (the engine's frame counter).
void MarkSuspended(Routine::promise_type& p);

// co_await NextFrame(): resume in the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// co_await Seconds(s): resume in the first frame whose game time is at least s later.
struct Seconds {
  explicit Seconds(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace fm
