/*
 * Provides the servers that network tests talk to: real HTTP(S) ones, and one that accepts
 * connections but never replies. A TestServer collects handlers on a pending server, then start()
 * hands it to a ServerThread, which binds a port, listens on its own thread and stops in its
 * destructor. SilentServer runs a poll loop on a thread of its own; the list of open sockets is
 * shared with the waiting test under a mutex, and a pipe ends the loop.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace corvane::testing {

TestCertificate TestCertificate::make(const std::string& host) {
  auto dir = std::make_shared<const ScratchDir>("corvane-cert");
  TestCertificate made{dir, (dir->path() / "cert.pem").string(), (dir->path() / "key.pem").string()};
  std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=" + host +
      " -addext subjectAltName=DNS:" + host + (host == "localhost" ? ",IP:127.0.0.1" : "") + " -keyout '" +
      made.key + "' -out '" + made.cert + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl failed");
  return made;
}

const TestCertificate& TestCertificate::shared() {
  static const TestCertificate certificate = make();
  return certificate;
}

ServerThread::ServerThread(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
  // The value is in seconds. It keeps an idle connection held by a client from delaying the join
  // in the destructor for long.
  server_->set_keep_alive_timeout(1);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a test server");
  // The port is bound before the thread starts, so a failure can still be thrown from here.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

ServerThread::~ServerThread() {
  server_->stop();
  thread_.join();
}

std::string ServerThread::url(const std::string& path, bool tls) const {
  return std::string(tls ? "https" : "http") + "://localhost:" + std::to_string(port_) + path;
}

TestServer::TestServer(bool tls) : tls_(tls) {
  if (tls) {
    const auto& cert = TestCertificate::shared();
    pending_ = std::make_unique<httplib::SSLServer>(cert.cert.c_str(), cert.key.c_str());
  } else {
    pending_ = std::make_unique<httplib::Server>();
  }
}

TestServer::TestServer(const TestCertificate& certificate)
    : tls_(true),
      pending_(std::make_unique<httplib::SSLServer>(certificate.cert.c_str(), certificate.key.c_str())) {}

// Moves the server out of pending_, so on() may be used only before this call, and url() and
// port() only after it.
void TestServer::start() { running_ = std::make_unique<ServerThread>(std::move(pending_)); }

SilentServer::SilentServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(wake_) != 0)
    throw std::runtime_error("cannot start a silent server");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
}

SilentServer::~SilentServer() {
  (void)!::write(wake_[1], "x", 1);
  // Once the thread has ended nobody else changes open_, so the sockets are closed without the
  // lock.
  thread_.join();
  for (int fd : open_) ::close(fd);
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string SilentServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool SilentServer::wait_for_open(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return open_.size() == count; });
}

void SilentServer::run() {
  for (;;) {
    std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) watched.push_back({fd, POLLIN, 0});
    }
    // The wait happens without the mutex, otherwise wait_for_open could not look at open_ until
    // some socket stirred.
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;
    if (watched[0].revents) return;
    std::lock_guard lock(mutex_);
    if (watched[1].revents & POLLIN) {
      if (int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); client >= 0)
        open_.push_back(client);
    }
    // Clients start at index 2, after the pipe and the listener. One accepted in this pass is not
    // in watched yet and is polled from the next pass on.
    for (size_t i = 2; i < watched.size(); ++i) {
      if (!watched[i].revents) continue;
      char buffer[4096];
      if (::recv(watched[i].fd, buffer, sizeof buffer, 0) > 0) continue;  // the request: never answered
      ::close(watched[i].fd);
      std::erase(open_, watched[i].fd);
    }
    changed_.notify_all();
  }
}

}  // namespace corvane::testing
