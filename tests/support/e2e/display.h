#pragma once
// The X display of an e2e run: Xvfb with a 24-bit 1920x1200 screen on a free display
// number, a private session bus, and openbox, so that maximising, fullscreen and window
// placement behave as on a desktop. Starting it sets DISPLAY and DBUS_SESSION_BUS_ADDRESS
// in this process's environment, so every program started afterwards uses it.

#include <filesystem>
#include <string>

#include "e2e/process.h"
#include "e2e/temp_dir.h"

namespace corvane::e2e {

class Display {
 public:
  // Throws std::runtime_error when a piece cannot be started in time.
  explicit Display(const std::filesystem::path& log_dir);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  const std::string& name() const { return name_; }  // ":N"
  const std::string& bus_address() const { return bus_address_; }

 private:
  // Holds the bus's socket, so that it goes with the display even when the bus is killed.
  TempDir bus_dir_{"corvane-bus"};
  Process xvfb_;
  Process bus_;
  Process window_manager_;
  std::string name_;
  std::string bus_address_;
};

}  // namespace corvane::e2e
