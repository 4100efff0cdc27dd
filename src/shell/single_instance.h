#pragma once
// One shell per user: a second start hands over to the running one and ends.

#include <functional>

namespace corvane::shell {

// What claiming the application's name on the session bus gave.
enum class BusClaim {
  Primary,  // the name is ours: this is the first instance
  Remote,   // another process holds it: that one is running
  NoBus,    // no session bus to ask
};

// What taking the lock file in the user's runtime folder gave (asked only without a bus).
enum class LockClaim {
  Taken,
  HeldByAnother,
  Unavailable,  // the folder or the file cannot be used
};

enum class InstanceOutcome {
  RunFirst,        // run as the one instance
  HandOver,        // ask the running instance to show its main window, then exit 0
  AlreadyRunning,  // another instance holds the lock; say so and exit 0
  RunUnguarded,    // nothing can tell another instance from this one: run, and say so
};

// `take_lock` is called only when there is no bus.
InstanceOutcome decide_instance(BusClaim bus, const std::function<LockClaim()>& take_lock);

}  // namespace corvane::shell
