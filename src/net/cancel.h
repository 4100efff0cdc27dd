#pragma once
// A cancellation signal shared between whoever may cancel a piece of work and the work
// itself. Copies share one signal. Firing it runs the registered callbacks once, on the
// thread that fires; a callback registered after the signal fired runs at once.

#include <functional>
#include <memory>

namespace corvane::net {

class CancelToken {
 public:
  using Callback = std::function<void()>;
  using Registration = unsigned long;

  CancelToken();

  void cancel() const;
  bool is_cancelled() const;

  // Returns an id for `forget`. The callback must not call back into this token.
  Registration on_cancel(Callback callback) const;
  void forget(Registration id) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace corvane::net
