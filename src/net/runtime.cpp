/*
 * Feeds task threads from one queue, starting them all on the first spawn(); the HTTP client is
 * built separately on first use. Shutdown drops queued tasks but waits for running ones.
 */
#include "net/runtime.h"

namespace corvane::net {

Runtime::Runtime(unsigned task_threads) : task_threads_(task_threads) {}

Runtime::~Runtime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  // Members outlive this body, so a task still running can use http_ until its thread is joined.
  for (auto& thread : threads_) thread.join();
}

Runtime& Runtime::shared() {
  static Runtime runtime;
  return runtime;
}

HttpClient& Runtime::http() {
  std::call_once(http_started_, [this] { http_ = std::make_unique<HttpClient>(); });
  return *http_;
}

void Runtime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
    // The new threads wait for this lock before they look for work.
    if (threads_.empty()) {
      for (unsigned i = 0; i < task_threads_; ++i) threads_.emplace_back([this] { work(); });
    }
  }
  wake_.notify_one();
}

void Runtime::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      // Moved out so that it runs unlocked and may itself call spawn().
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace corvane::net
