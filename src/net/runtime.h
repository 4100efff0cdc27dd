#pragma once
// The asynchronous runtime shared by the updater and the pages' fetch service: one HTTP
// client (its own worker thread carries every transfer) and a few task threads for work
// that waits on it. A caller that may block (the update thread) simply calls into the
// client and waits on its Response; a caller that must not block (a page command) hands
// its work to `spawn`.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "net/http.h"

namespace corvane::net {

class Runtime {
 public:
  explicit Runtime(unsigned task_threads = 4);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process's runtime, made on first use.
  static Runtime& shared();

  HttpClient& http() { return http_; }

  // Runs `task` on a task thread. Tasks still queued when the runtime ends are dropped.
  void spawn(std::function<void()> task);

  // Runs `work` on a task thread and blocks the calling thread until it has finished.
  // Never call it from a task thread: with every task thread waiting nothing would run.
  template <typename F>
  std::invoke_result_t<F> run(F work) {
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(work));
    auto result = task->get_future();
    spawn([task] { (*task)(); });
    return result.get();
  }

 private:
  void work();

  HttpClient http_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace corvane::net
