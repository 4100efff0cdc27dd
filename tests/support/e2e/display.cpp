/*
 * Brings up the X server, the session bus and the window manager in that order, and returns from
 * the constructor only when all three have answered. The first two report their display number or
 * address through a pipe that the child knows as descriptor 3, and the results go into this
 * process's environment for later children. The window manager reports nothing by itself, so the
 * root window is polled instead. A piece that does not answer in time ends the construction with
 * an exception.
 */
#include "e2e/display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace corvane::e2e {
namespace {

using std::chrono::milliseconds;

// Reads one line that a child writes to `fd` (Xvfb's -displayfd, dbus-daemon's
// --print-address), waiting at most `timeout`.
std::string read_line(int fd, milliseconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The line may arrive in pieces, so reading goes on until a newline is seen. Each poll gets only
  // the time left, which keeps the total within the timeout however many pieces there are.
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // Zero means that all write ends are closed, as when the child has died.
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  const auto nl = line.find('\n');
  // A line without its newline counts as nothing, so a cut-off number or address is never used.
  return nl == std::string::npos ? std::string() : line.substr(0, nl);
}

struct Pipe {
  std::array<int, 2> fds{-1, -1};
  Pipe() {
    // Close-on-exec keeps the pipe's own descriptors out of other programs; the child gets its end
    // through pass_fds.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void close_write() {
    ::close(fds[1]);
    // The mark stops the destructor from closing a descriptor number that may belong to something
    // else by then.
    fds[1] = -1;
  }
};

}  // namespace

Display::Display(const std::filesystem::path& log_dir) {
  std::filesystem::create_directories(log_dir);
  constexpr int kChildFd = 3;
  {
    Pipe pipe;
    ProcessOptions x;
    x.argv = {"Xvfb", "-displayfd", std::to_string(kChildFd), "-screen", "0", "1920x1200x24", "-nolisten",
              "tcp",  "-noreset"};
    x.stderr_path = log_dir / "xvfb.log";
    x.pass_fds = {{pipe.fds[1], kChildFd}};
    xvfb_ = Process::start(x);
    // As long as this process held the write end, a child that died early would not show up as end
    // of file and the read would last its full timeout.
    pipe.close_write();
    const std::string number = read_line(pipe.fds[0], milliseconds(20000));
    if (number.empty()) throw std::runtime_error("Xvfb did not report a display number");
    name_ = ":" + number;
  }
  ::setenv("DISPLAY", name_.c_str(), 1);
  // GTK must draw through X11 here even when the session running the tests has Wayland.
  ::setenv("GDK_BACKEND", "x11", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("NO_AT_BRIDGE", "1", 1);

  {
    Pipe pipe;
    ProcessOptions bus;
    bus.argv = {"dbus-daemon",
                "--session",
                "--nofork",
                "--nopidfile",
                "--address=unix:dir=" + bus_dir_.path().string(),
                "--print-address=" + std::to_string(kChildFd)};
    bus.stderr_path = log_dir / "dbus.log";
    bus.pass_fds = {{pipe.fds[1], kChildFd}};
    bus_ = Process::start(bus);
    pipe.close_write();
    bus_address_ = read_line(pipe.fds[0], milliseconds(10000));
    if (bus_address_.empty()) throw std::runtime_error("dbus-daemon did not report its address");
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str(), 1);

  ProcessOptions wm;
  wm.argv = {"openbox", "--sm-disable"};
  wm.stdout_path = log_dir / "openbox.log";
  wm.stderr_path = log_dir / "openbox.log";
  window_manager_ = Process::start(wm);
  // openbox announces itself on the root window once it manages the screen.
  const bool ready = poll_until(
      [] {
        const auto r = run_command({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, milliseconds(3000));
        return r.status.success() && r.out.find("window id") != std::string::npos;
      },
      milliseconds(15000), milliseconds(100));
  if (!ready) throw std::runtime_error("openbox did not take the screen " + name_);
}

Display::~Display() {
  // The window manager and the bus stop before the X server, in the reverse order of their start.
  window_manager_.stop();
  bus_.stop();
  xvfb_.stop();
}

}  // namespace corvane::e2e
