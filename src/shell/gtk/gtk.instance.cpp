// One shell per user: the application's registration on the session bus, made at start
// before any window or engine. Without a bus, a lock file in the user's runtime folder
// stands in for it.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "shell/gtk/gtk.shell.h"

namespace corvane::shell::gtk {

namespace {

BusClaim claim_bus_name(GApplication* application) {
  GError* failure = nullptr;
  const bool registered = g_application_register(application, nullptr, &failure);
  const GErrorPtr error(failure);
  if (!registered || g_application_get_dbus_connection(application) == nullptr) {
    if (g_application_get_is_remote(application)) return BusClaim::Remote;
    log_line("instance", std::string("no session bus: ") + (error ? error->message : "not connected"));
    return BusClaim::NoBus;
  }
  return g_application_get_is_remote(application) ? BusClaim::Remote : BusClaim::Primary;
}

}  // namespace

AppRegistration::AppRegistration(const std::string& identifier)
    : lock_path_(std::string(g_get_user_runtime_dir()) + "/" + identifier + ".lock") {
  if (g_application_id_is_valid(identifier.c_str())) {
    application_.reset(g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
  }
  const BusClaim bus = application_ ? claim_bus_name(application_.get()) : BusClaim::NoBus;
  outcome_ = decide_instance(bus, [this] { return take_lock(); });
}

AppRegistration::~AppRegistration() {
  if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

GApplication* AppRegistration::primary() const {
  return outcome_ == InstanceOutcome::RunFirst && application_ &&
                 !g_application_get_is_remote(application_.get()) &&
                 g_application_get_dbus_connection(application_.get()) != nullptr
             ? application_.get()
             : nullptr;
}

void AppRegistration::hand_over() {
  if (!application_) return;
  g_application_activate(application_.get());
  // The request is on its way once the connection has sent it.
  if (GDBusConnection* connection = g_application_get_dbus_connection(application_.get())) {
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
  }
}

void AppRegistration::on_reopen(std::function<void()> handler) { reopen_ = std::move(handler); }

void AppRegistration::on_activate(GApplication*, gpointer data) {
  auto* self = static_cast<AppRegistration*>(data);
  if (self->reopen_) self->reopen_();
}

LockClaim AppRegistration::take_lock() {
  const int fd = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    log_line("instance", "cannot open the lock file " + lock_path_ + ": " + std::strerror(errno));
    return LockClaim::Unavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    ::close(fd);
    if (reason == EWOULDBLOCK) return LockClaim::HeldByAnother;
    log_line("instance", "cannot lock " + lock_path_ + ": " + std::strerror(reason));
    return LockClaim::Unavailable;
  }
  lock_fd_ = fd;  // held, and the lock with it, until the process ends
  return LockClaim::Taken;
}

}  // namespace corvane::shell::gtk
