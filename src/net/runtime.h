#pragma once
// The asynchronous runtime of the pages' fetch service: one HTTP client (its own worker
// thread carries every transfer) and a few task threads for the commands' work. No task
// waits for the network: work that needs a response head or body asks the client to call
// back when it arrives, so hung requests never hold a task thread. (The updater has a
// thread and a client of its own.) The threads and the client start with the first task
// and the first request: a launch whose pages never fetch pays for neither.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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

  HttpClient& http();

  // Runs `task` on a task thread. Tasks still queued when the runtime ends are dropped.
  void spawn(std::function<void()> task);

 private:
  void work();

  const unsigned task_threads_;
  std::once_flag http_started_;
  std::unique_ptr<HttpClient> http_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace corvane::net
