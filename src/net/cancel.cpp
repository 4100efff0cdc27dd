#include "net/cancel.h"

#include <map>
#include <mutex>
#include <vector>

namespace corvane::net {

struct CancelToken::State {
  std::mutex mutex;
  bool cancelled = false;
  Registration next_id = 1;
  std::map<Registration, Callback> callbacks;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
  std::map<Registration, Callback> callbacks;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
    callbacks.swap(state_->callbacks);
  }
  for (auto& [id, callback] : callbacks) callback();
}

bool CancelToken::is_cancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

CancelToken::Registration CancelToken::on_cancel(Callback callback) const {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled) {
      Registration id = state_->next_id++;
      state_->callbacks.emplace(id, std::move(callback));
      return id;
    }
  }
  callback();
  return 0;
}

void CancelToken::forget(Registration id) const {
  std::lock_guard lock(state_->mutex);
  state_->callbacks.erase(id);
}

}  // namespace corvane::net
