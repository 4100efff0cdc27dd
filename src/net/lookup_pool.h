#pragma once
// A small fixed set of threads for calls that may block for a long time or for ever, such
// as asking the system for a proxy (which can mean fetching and running an
// auto-configuration script). A call that never returns holds one of these threads, not
// one more thread for every call; the calls queued behind it wait for a free thread. The
// pool sets no deadline: callers that cannot wait keep their own and stop waiting.

#include <cstddef>
#include <functional>
#include <memory>

namespace corvane::net {

class LookupPool {
 public:
  // Threads are started as calls need them, up to `threads`.
  explicit LookupPool(size_t threads);
  // Drops the calls still queued. A thread inside a call ends when the call returns.
  ~LookupPool();
  LookupPool(const LookupPool&) = delete;
  LookupPool& operator=(const LookupPool&) = delete;

  // Runs `call` on a thread of the pool, after the calls queued before it. false when no
  // thread is there to run it and none could be started.
  bool run(std::function<void()> call);

 private:
  struct State;
  // A thread's loop. The threads hold the state, so that one stuck in a call may outlive
  // the pool.
  static void serve(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

}  // namespace corvane::net
