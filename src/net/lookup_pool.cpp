/*
 * Runs queued calls on detached threads that share one mutex-guarded State, adding a thread when
 * the waiting ones are fewer than the queued calls. The mutex is released while a call runs.
 */
#include "net/lookup_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace corvane::net {

struct LookupPool::State {
  std::mutex mutex;
  std::condition_variable queued;
  std::deque<std::function<void()>> calls;
  size_t max_threads = 0;
  size_t threads = 0;
  size_t idle = 0;
  bool closed = false;
};

void LookupPool::serve(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    ++state->idle;
    state->queued.wait(lock, [&] { return state->closed || !state->calls.empty(); });
    --state->idle;
    if (state->closed) break;
    std::function<void()> call = std::move(state->calls.front());
    state->calls.pop_front();
    lock.unlock();
    call();
    // Frees the call's captures before relocking, since a destructor among them that uses run()
    // would otherwise deadlock.
    call = nullptr;
    lock.lock();
  }
  --state->threads;
}

LookupPool::LookupPool(size_t threads) : state_(std::make_shared<State>()) { state_->max_threads = threads; }

LookupPool::~LookupPool() {
  std::lock_guard lock(state_->mutex);
  state_->closed = true;
  state_->calls.clear();
  state_->queued.notify_all();
}

bool LookupPool::run(std::function<void()> call) {
  std::lock_guard lock(state_->mutex);
  state_->calls.push_back(std::move(call));
  // One idle thread and two queued calls give 1 < 2, so another starts if the limit allows.
  if (state_->idle < state_->calls.size() && state_->threads < state_->max_threads) {
    try {
      std::thread([state = state_] { serve(state); }).detach();
      ++state_->threads;
    } catch (const std::system_error&) {
      // Existing threads can still take the call, so it is withdrawn only when there are none.
      if (state_->threads == 0) {
        state_->calls.pop_back();
        return false;
      }
    }
  }
  state_->queued.notify_one();
  return true;
}

}  // namespace corvane::net
