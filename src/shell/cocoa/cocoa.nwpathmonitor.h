#pragma once
// Network.framework's path monitor: whether the system has a route to the network.

#include <functional>
#include <memory>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

class NetworkMonitor {
 public:
  // Starts watching. `changed` runs on the main thread each time the network comes or
  // goes; the state found at the start is not a change. Where the framework cannot be
  // loaded nothing is watched.
  explicit NetworkMonitor(std::function<void(bool available)> changed);
  ~NetworkMonitor();
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

 private:
  struct Watch;
  std::shared_ptr<Watch> watch_;
  Retained monitor_;
};

}  // namespace corvane::shell::cocoa
