#pragma once
// Local HTTP(S) servers for tests: cpp-httplib on 127.0.0.1 with a port chosen by the
// system, and a certificate for "localhost" and 127.0.0.1 made with the openssl tool.

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

namespace corvane::testing {

// A self-signed certificate made in a fresh temporary directory; trust it by passing
// `cert` as the client's CA file. The directory goes with the last copy of the certificate.
struct TestCertificate {
  std::shared_ptr<const ScratchDir> dir;
  std::string cert;
  std::string key;

  static TestCertificate make(const std::string& host = "localhost");
  // One per test process.
  static const TestCertificate& shared();
};

// Runs a server on its own thread until destroyed.
class ServerThread {
 public:
  explicit ServerThread(std::unique_ptr<httplib::Server> server);
  ~ServerThread();
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  int port() const { return port_; }
  httplib::Server& server() { return *server_; }
  std::string url(const std::string& path, bool tls) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

// An HTTPS server with the shared test certificate; add handlers, then call start().
class TestServer {
 public:
  explicit TestServer(bool tls = true);
  explicit TestServer(const TestCertificate& certificate);
  httplib::Server& on() { return *pending_; }
  void start();
  std::string url(const std::string& path) const { return running_->url(path, tls_); }
  int port() const { return running_->port(); }

 private:
  bool tls_;
  std::unique_ptr<httplib::Server> pending_;
  std::unique_ptr<ServerThread> running_;
};

// A plain TCP listener on 127.0.0.1 that takes every connection and never answers, as a
// hung server does. It tells how many connections the client still holds open.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string url(const std::string& path) const;
  // Waits until exactly `count` connections are open; false when that takes longer than
  // `timeout`.
  bool wait_for_open(size_t count, std::chrono::milliseconds timeout);

 private:
  void run();

  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> open_;
  std::thread thread_;
};

}  // namespace corvane::testing
