#include "test_server.h"

#include <cstdlib>
#include <stdexcept>

namespace corvane::testing {

TestCertificate TestCertificate::make(const std::string& host) {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-cert-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  TestCertificate made{pattern, pattern + "/cert.pem", pattern + "/key.pem"};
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
  server_->set_keep_alive_timeout(1);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a test server");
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

void TestServer::start() { running_ = std::make_unique<ServerThread>(std::move(pending_)); }

}  // namespace corvane::testing
