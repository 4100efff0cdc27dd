#pragma once
// A loopback HTTP proxy that sends every connection to the fixture server, whatever host it
// names: "CONNECT host:port" tunnels go to the HTTPS port, plain "GET http://host/..."
// requests to the HTTP port. So the engine reaches any host name locally without touching
// /etc/hosts or the system's trust store.

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corvane::e2e {

class ForwardingProxy {
 public:
  // Throws std::runtime_error when it cannot listen.
  ForwardingProxy(int https_port, int http_port);
  ~ForwardingProxy();
  ForwardingProxy(const ForwardingProxy&) = delete;
  ForwardingProxy& operator=(const ForwardingProxy&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The targets asked for, in order: "host:port" of tunnels, the absolute URL of plain requests.
  std::vector<std::string> targets() const;
  // Connections to `host` are refused (closed without an answer) until allowed again, and
  // the open ones are dropped, as when the server goes away; every test starts with none
  // refused.
  void refuse(const std::string& host, bool refused = true);
  void refuse_none();

 private:
  void accept_loop();
  void serve(int client);

  int https_port_;
  int http_port_;
  int listener_ = -1;
  int port_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<int> open_sockets_;
  std::vector<std::string> targets_;
  std::set<std::string> refused_hosts_;
  std::multimap<std::string, int> client_sockets_;  // by the host they were opened for
};

}  // namespace corvane::e2e
