#pragma once
// Timed sequences: C++ coroutines that wait in game seconds or for the next frame.
//
//   Sequence MyComponent::CloseSplash() {
//     co_await WaitSeconds(3);
//     ...
//   }
//   StartSequence(CloseSplash());
//
// Waits count game time (they stand still at time scale 0; a next-frame wait does not).
// A sequence runs at once up to its first wait; it ends when its body returns or when its
// component's entity is deactivated or destroyed.
#include "engine/core/coroutine.h"
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

namespace vantage {

using SequenceId = std::uint64_t;

namespace sequence_detail {
// Coroutine frames come from free lists by size, so a sequence started every frame (a
// rifle switching its view) reuses the frame of the last one instead of asking the heap.
// Sequences live on the game's thread only.
class FramePool {
 public:
  static void* Take(std::size_t size) {
    const std::size_t bucket = Bucket(size);
    if (bucket >= kBuckets) return ::operator new(size);
    Free*& head = heads()[bucket];
    if (Free* f = head) {
      head = f->next;
      return f;
    }
    return ::operator new(bucket * kGrain + kGrain);
  }
  static void Give(void* p, std::size_t size) noexcept {
    const std::size_t bucket = Bucket(size);
    if (bucket >= kBuckets) {
      ::operator delete(p);
      return;
    }
    Free*& head = heads()[bucket];
    head = new (p) Free{head};
  }

 private:
  struct Free {
    Free* next;
  };
  static constexpr std::size_t kGrain = 64;
  static constexpr std::size_t kBuckets = 64;  // frames up to 4 KiB are kept
  static std::size_t Bucket(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }
  static std::array<Free*, kBuckets>& heads() {
    static std::array<Free*, kBuckets> lists{};
    return lists;
  }
};
}  // namespace sequence_detail

class Sequence {
 public:
  struct promise_type {
    static void* operator new(std::size_t size) { return sequence_detail::FramePool::Take(size); }
    static void operator delete(void* p, std::size_t size) noexcept { sequence_detail::FramePool::Give(p, size); }
    double resume_at = 0;         // game time
    std::int64_t resume_after_frame = 0;
    bool waiting_unscaled = false;
    Sequence get_return_object() {
      return Sequence(coro::coroutine_handle<promise_type>::from_promise(*this));
    }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  Sequence() = default;
  explicit Sequence(coro::coroutine_handle<promise_type> h) : handle_(h) {}
  Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Sequence& operator=(Sequence&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() {
    if (handle_) handle_.destroy();
  }

  coro::coroutine_handle<promise_type> Release() { return std::exchange(handle_, {}); }

 private:
  coro::coroutine_handle<promise_type> handle_;
};

namespace sequence_detail {
// Set by the engine while it resumes a sequence, so waits know the clock.
double CurrentGameTime();
std::int64_t CurrentFrame();
}  // namespace sequence_detail

// Wait `seconds` of game time; at least until the next frame, even for 0.
struct WaitSeconds {
  explicit WaitSeconds(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<Sequence::promise_type> h) const noexcept {
    h.promise().resume_at = sequence_detail::CurrentGameTime() + seconds;
    h.promise().resume_after_frame = sequence_detail::CurrentFrame();
  }
  void await_resume() const noexcept {}
};

// Wait until the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<Sequence::promise_type> h) const noexcept {
    h.promise().resume_at = 0;
    h.promise().resume_after_frame = sequence_detail::CurrentFrame();
  }
  void await_resume() const noexcept {}
};

}  // namespace vantage
