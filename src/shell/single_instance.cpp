/*
 * Turns the bus claim, or without a bus the lock claim, into what this start does.
 */
#include "shell/single_instance.h"

namespace corvane::shell {

InstanceOutcome decide_instance(BusClaim bus, const std::function<LockClaim()>& take_lock) {
  switch (bus) {
    case BusClaim::Primary:
      return InstanceOutcome::RunFirst;
    case BusClaim::Remote:
      return InstanceOutcome::HandOver;
    case BusClaim::NoBus:
      break;
  }
  switch (take_lock()) {
    case LockClaim::Taken:
      return InstanceOutcome::RunFirst;
    case LockClaim::HeldByAnother:
      return InstanceOutcome::AlreadyRunning;
    case LockClaim::Unavailable:
      break;
  }
  // Neither bus nor lock could answer: running unguarded is chosen over not starting.
  return InstanceOutcome::RunUnguarded;
}

}  // namespace corvane::shell
