/*
 * Runs one accepting thread and one thread per client connection. serve() reads the request head,
 * notes the target, and connects to the HTTPS port for CONNECT or to the HTTP port otherwise;
 * relay() then copies bytes between the two sockets. mutex_ guards the lists of threads, sockets,
 * targets and refused hosts. Other threads only shut a socket down, which wakes the serve() thread
 * that owns it; that thread takes it off the lists and then closes it.
 */
#include "e2e/forwarding_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace corvane::e2e {
namespace {

// The host a request goes to: "host:port" of a tunnel, or the authority of an absolute URL.
std::string target_host(const std::string& target, bool tunnel) {
  std::string authority = target;
  if (!tunnel) {
    const auto start = target.find("://");
    authority = start == std::string::npos ? "" : target.substr(start + 3);
    authority = authority.substr(0, authority.find('/'));
  }
  // Drops the port: "app.corvane.com:443" gives "app.corvane.com". Without a colon rfind() returns
  // npos and the whole text stays.
  return authority.substr(0, authority.rfind(':'));
}

constexpr size_t kMaxHead = 64 * 1024;
constexpr int kHeadTimeoutMs = 10000;
// An idle tunnel is closed after this long; the engine opens a new one when it needs it.
constexpr int kIdleTimeoutMs = 60000;

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// send() may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// write to a closed peer into an error return, where SIGPIPE would by default end the test binary.
bool send_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool send_all(int fd, const std::string& s) { return send_all(fd, s.data(), s.size()); }

// Reads up to the end of the request head; what came after it stays in `head` too.
bool read_head(int fd, std::string& head) {
  char buf[8192];
  while (head.find("\r\n\r\n") == std::string::npos) {
    // The limit is tested before each read, so head can exceed it by up to one buffer; the timeout
    // covers each wait, not the whole head.
    if (head.size() > kMaxHead) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kHeadTimeoutMs) <= 0) return false;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    head.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Copies bytes both ways until one side closes or the tunnel idles out.
void relay(int a, int b) {
  char buf[16384];
  bool a_open = true, b_open = true;
  while (a_open || b_open) {
    pollfd p[2] = {{a, static_cast<short>(a_open ? POLLIN : 0), 0},
                   {b, static_cast<short>(b_open ? POLLIN : 0), 0}};
    const int r = ::poll(p, 2, kIdleTimeoutMs);
    if (r <= 0) return;
    for (int i = 0; i < 2; ++i) {
      if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const int from = i == 0 ? a : b;
      const int to = i == 0 ? b : a;
      const ssize_t n = ::recv(from, buf, sizeof buf, 0);
      if (n <= 0) {
        // Half-close: pass the end on, keep reading the other way.
        ::shutdown(to, SHUT_WR);
        (i == 0 ? a_open : b_open) = false;
        continue;
      }
      if (!send_all(to, buf, static_cast<size_t>(n))) return;
    }
  }
}

bool iequals_prefix(const std::string& line, const std::string& prefix) {
  return line.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), line.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Turns an absolute-form request head into an origin-form one for a single request on a
// fresh connection: the request line loses scheme and authority, and the connection closes
// after the answer so that the next request comes back through this proxy.
std::string origin_form(const std::string& head, const std::string& method, const std::string& target,
                        const std::string& version) {
  std::string path = "/";
  if (const auto scheme_end = target.find("://"); scheme_end != std::string::npos) {
    const auto slash = target.find('/', scheme_end + 3);
    if (slash != std::string::npos) path = target.substr(slash);
  } else {
    path = target;
  }
  std::string out = method + " " + path + " " + version + "\r\n";
  size_t pos = head.find("\r\n") + 2;
  const size_t end = head.find("\r\n\r\n");
  // read_head() has made sure that the blank line exists. The last header's line break starts at
  // `end`, so pos reaches end + 2 after it and the loop stops; with no headers pos starts there
  // and the loop is skipped.
  while (pos < end + 2) {
    const size_t eol = head.find("\r\n", pos);
    const std::string line = head.substr(pos, eol - pos);
    pos = eol + 2;
    if (iequals_prefix(line, "connection:") || iequals_prefix(line, "proxy-connection:") ||
        iequals_prefix(line, "keep-alive:")) {
      continue;
    }
    out += line + "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  return out + head.substr(end + 4);
}

}  // namespace

ForwardingProxy::ForwardingProxy(int https_port, int http_port)
    : https_port_(https_port), http_port_(http_port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 128) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("the forwarding proxy cannot listen");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ForwardingProxy::~ForwardingProxy() {
  stopping_ = true;
  const char byte = 0;
  // accept_loop() sleeps in poll() without a timeout, so the flag alone would not wake it; the
  // byte in the pipe does.
  [[maybe_unused]] const auto n = ::write(wake_[1], &byte, 1);
  acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (int fd : open_sockets_) ::shutdown(fd, SHUT_RDWR);
    threads.swap(connections_);
  }
  // The threads are joined outside the lock because serve() needs the mutex to take its sockets
  // off the lists.
  for (auto& t : threads) t.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::vector<std::string> ForwardingProxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void ForwardingProxy::accept_loop() {
  while (!stopping_) {
    pollfd p[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) <= 0) continue;
    if (p[1].revents != 0) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    // The client is listed before its thread starts, so serve() has an entry to remove however
    // soon it ends.
    open_sockets_.push_back(client);
    connections_.emplace_back([this, client] { serve(client); });
  }
}

void ForwardingProxy::refuse(const std::string& host, bool refused) {
  std::lock_guard lock(mutex_);
  if (refused) {
    refused_hosts_.insert(host);
    auto [begin, end] = client_sockets_.equal_range(host);
    // Only shut down, not closed: serve() still owns the descriptor. It removes the entry under
    // this mutex before closing, so the number cannot yet belong to another connection.
    for (auto it = begin; it != end; ++it) ::shutdown(it->second, SHUT_RDWR);
  } else {
    refused_hosts_.erase(host);
  }
}

void ForwardingProxy::refuse_none() {
  std::lock_guard lock(mutex_);
  refused_hosts_.clear();
}

void ForwardingProxy::serve(int client) {
  int upstream = -1;
  auto track = [this](int fd, bool add) {
    std::lock_guard lock(mutex_);
    if (add) {
      open_sockets_.push_back(fd);
    } else {
      open_sockets_.erase(std::remove(open_sockets_.begin(), open_sockets_.end(), fd), open_sockets_.end());
    }
  };
  std::string head;
  std::string host;
  if (read_head(client, head)) {
    const auto line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const auto sp1 = line.find(' ');
    const auto sp2 = line.rfind(' ');
    // Two separate spaces are needed. In "CONNECT app.corvane.com:443 HTTP/1.1" they are at 7 and
    // 27, so the target is the 19 characters from 8 on.
    if (sp1 != std::string::npos && sp2 > sp1) {
      const std::string method = line.substr(0, sp1);
      const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
      const std::string version = line.substr(sp2 + 1);
      const bool tunnel = method == "CONNECT";
      bool refused = false;
      {
        std::lock_guard lock(mutex_);
        targets_.push_back(target);
        host = target_host(target, tunnel);
        // Checking and registering under one lock leaves no gap for refuse(): it either comes
        // first and is seen here, or comes later and finds the client in client_sockets_.
        refused = refused_hosts_.count(host) > 0;
        if (!refused) client_sockets_.emplace(host, client);
      }
      if (!refused) upstream = connect_loopback(tunnel ? https_port_ : http_port_);
      if (upstream >= 0) track(upstream, true);
      if (refused) {
        // Closed without an answer, as a connection the server refuses.
      } else if (upstream < 0) {
        send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      } else if (tunnel) {
        // A client may send its first tunnel bytes along with the CONNECT head; they are passed on
        // before relay() starts, or they would be lost.
        const std::string early = head.substr(head.find("\r\n\r\n") + 4);
        if (send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n") &&
            (early.empty() || send_all(upstream, early))) {
          relay(client, upstream);
        }
      } else if (send_all(upstream, origin_form(head, method, target, version))) {
        relay(client, upstream);
      }
    }
  }
  if (upstream >= 0) {
    // Off the list before close(): the system can hand out the number again at once, and a stale
    // entry would let the destructor shut down some other socket.
    track(upstream, false);
    ::close(upstream);
  }
  track(client, false);
  {
    std::lock_guard lock(mutex_);
    auto [begin, end] = client_sockets_.equal_range(host);
    // Several clients can be open for one host, so the entry is found by its descriptor. erase()
    // invalidates the iterator, hence the break.
    for (auto it = begin; it != end; ++it) {
      if (it->second == client) {
        client_sockets_.erase(it);
        break;
      }
    }
  }
  ::close(client);
}

}  // namespace corvane::e2e
