/*
 * Answers HTTPS and HTTP requests on two loopback ports, with one listener thread each, and passes
 * them to handle(). There a request is first recorded, then offered to the handlers a test
 * registered, then to the report path, and last to the fixture files, with a 404 when nothing
 * fits. mutex_ guards the routes, requests and reports, which worker threads and the test thread
 * share. A new request or report wakes changed_, on which the two wait calls look for a match.
 */
#include "e2e/fixture_server.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "e2e/process.h"

namespace corvane::e2e {
namespace {

// Gives the host that routes and fixture folders are matched against: lower case and without the
// port, so "App.corvane.com:443" becomes "app.corvane.com". A bracketed IPv6 address has colons of
// its own and is cut after the bracket: "[::1]:443" gives "[::1]".
std::string host_of(const httplib::Request& req) {
  std::string host = req.get_header_value("Host");
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    host = host.substr(0, close == std::string::npos ? host.size() : close + 1);
  } else if (const auto colon = host.rfind(':'); colon != std::string::npos) {
    host.resize(colon);
  }
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  return host;
}

std::string content_type_for(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
  };
  const auto it = types.find(file.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

// Compares the paths as text after folding "..", so symbolic links are not resolved. With dir
// "/f/app", the file "/f/app/../x" folds to "/f/x" and fails; the slash test rejects "/f/app2/x",
// which shares the prefix. dir must not end in a slash.
bool inside(const std::filesystem::path& dir, const std::filesystem::path& file) {
  const auto d = dir.lexically_normal().string();
  const auto f = file.lexically_normal().string();
  return f.size() > d.size() && f.compare(0, d.size(), d) == 0 && f[d.size()] == '/';
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

std::string RecordedRequest::url() const {
  return scheme + "://" + host + path + (query.empty() ? "" : "?" + query);
}

FixtureServer::FixtureServer(const TestCertificates& certificates, std::filesystem::path fixtures_root)
    : root_(std::move(fixtures_root)) {
  https_ =
      std::make_unique<httplib::SSLServer>(certificates.server_cert.c_str(), certificates.server_key.c_str());
  http_ = std::make_unique<httplib::Server>();
  if (!https_->is_valid()) throw std::runtime_error("the fixture server cannot load its certificate");
  install(*https_, "https");
  install(*http_, "http");
  https_port_ = https_->bind_to_any_port("127.0.0.1");
  http_port_ = http_->bind_to_any_port("127.0.0.1");
  if (https_port_ <= 0 || http_port_ <= 0) throw std::runtime_error("the fixture server cannot listen");
  // The threads start only after the checks that throw, since destroying a joinable std::thread
  // ends the process.
  https_thread_ = std::thread([this] { https_->listen_after_bind(); });
  http_thread_ = std::thread([this] { http_->listen_after_bind(); });
  // Bound sockets already queue connections; waiting for the loops only makes stop() safe.
  poll_until([this] { return https_->is_running() && http_->is_running(); }, std::chrono::milliseconds(5000),
             std::chrono::milliseconds(1));
}

FixtureServer::~FixtureServer() {
  https_->stop();
  http_->stop();
  https_thread_.join();
  http_thread_.join();
}

void FixtureServer::install(httplib::Server& server, const std::string& scheme) {
  // The engine keeps several connections open per host and the proxy tunnels each one
  // here, so the default pool of 8 workers would stall page loads.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_keep_alive_timeout(2);
  const auto handler = [this, scheme](const httplib::Request& req, httplib::Response& res) {
    handle(scheme, req, res);
  };
  const std::string any = ".*";
  server.Get(any, handler);
  server.Post(any, handler);
  server.Put(any, handler);
  server.Patch(any, handler);
  server.Delete(any, handler);
  server.Options(any, handler);
}

void FixtureServer::handle(const std::string& scheme, const httplib::Request& req, httplib::Response& res) {
  RecordedRequest record;
  record.scheme = scheme;
  record.method = req.method;
  record.host = host_of(req);
  record.path = req.path;
  if (const auto q = req.target.find('?'); q != std::string::npos) record.query = req.target.substr(q + 1);
  record.headers = req.headers;
  record.body = req.body;

  // The handler is copied out and called after the lock is released: it may call on() or
  // requests(), which take the same non-recursive mutex.
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(record);
    // Walking backwards lets the newest of several matching routes win, even a "*" route over an
    // older one for the exact host.
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
      if ((it->host == "*" || it->host == record.host) && it->path == record.path) {
        handler = it->handler;
        break;
      }
    }
  }
  changed_.notify_all();
  res.set_header("Cache-Control", "no-store");

  if (handler) {
    handler(req, res);
    return;
  }
  if (record.path == "/__report") {
    // A page on another origin that posts JSON sends a preflight OPTIONS first; it is answered
    // here and adds no report, though it counts as a request.
    if (req.method == "OPTIONS") {
      res.set_header("Access-Control-Allow-Origin", "*");
      res.set_header("Access-Control-Allow-Headers", "content-type");
      res.status = 204;
      return;
    }
    Report report{record.host, record.header("Referer"), nlohmann::json::parse(req.body, nullptr, false),
                  std::chrono::steady_clock::now()};
    if (report.body.is_discarded()) report.body = req.body;
    {
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(report));
    }
    changed_.notify_all();
    res.set_header("Access-Control-Allow-Origin", "*");
    res.status = 204;
    return;
  }
  if (req.method == "GET" && serve_fixture(record.host, record.path, res)) return;
  res.status = 404;
  res.set_content("<!doctype html><title>Not found</title><p>No fixture for " + record.host + record.path,
                  "text/html; charset=utf-8");
}

bool FixtureServer::serve_fixture(const std::string& host, const std::string& path,
                                  httplib::Response& res) const {
  std::filesystem::path dir;
  std::string rest;
  if (path.rfind("/__e2e/", 0) == 0) {
    dir = root_ / "_shared";
    rest = path.substr(7);
  } else {
    dir = root_ / host;
    rest = path.substr(1);
  }
  // The host becomes a folder name, so one with a slash or a leading dot (as "..") is turned down
  // before the disk is touched.
  if (host.empty() || host.find('/') != std::string::npos || host.front() == '.') return false;
  std::filesystem::path file = dir / rest;
  if (rest.empty() || rest.back() == '/') file /= "index.html";
  // A rest that starts with a slash, as from "//etc/x", replaces dir when joined, and ".." can
  // climb out of it; inside() catches both.
  if (!inside(dir, file)) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    // "/login" is served by login.html.
    file += ".html";
    if (!std::filesystem::is_regular_file(file, ec)) return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  res.set_content(body.str(), content_type_for(file).c_str());
  return true;
}

// Stored hosts are compared with the lower-case result of host_of(), so `host` must be lower case
// to match.
void FixtureServer::on(std::string host, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back(Route{std::move(host), std::move(path), std::move(handler)});
}

void FixtureServer::clear_handlers() {
  std::lock_guard lock(mutex_);
  routes_.clear();
}

void FixtureServer::clear_records() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  reports_.clear();
}

std::vector<RecordedRequest> FixtureServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<Report> FixtureServer::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

// Taken before an action, the count serves as `since` for wait_for_request(), so that earlier
// requests are not matched.
size_t FixtureServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

size_t FixtureServer::report_count() const {
  std::lock_guard lock(mutex_);
  return reports_.size();
}

namespace {

// Runs `match` under the lock, so it must not call back into the server's locking methods.
// wait_for() tests before it first sleeps, so an item already recorded is found at once. `since`
// moves past what was checked: with since 2 and five items, indexes 2 to 4 are tested and the next
// wake-up starts at 5.
template <typename T>
std::optional<T> wait_in(std::mutex& mutex, std::condition_variable& changed, const std::vector<T>& items,
                         const std::function<bool(const T&)>& match, std::chrono::milliseconds timeout,
                         size_t since) {
  std::unique_lock lock(mutex);
  std::optional<T> found;
  changed.wait_for(lock, timeout, [&] {
    for (size_t i = since; i < items.size(); ++i) {
      if (match(items[i])) {
        found = items[i];
        return true;
      }
    }
    since = std::max(since, items.size());
    return false;
  });
  return found;
}

}  // namespace

std::optional<RecordedRequest> FixtureServer::wait_for_request(
    const std::function<bool(const RecordedRequest&)>& match, std::chrono::milliseconds timeout,
    size_t since) {
  return wait_in(mutex_, changed_, requests_, match, timeout, since);
}

std::optional<Report> FixtureServer::wait_for_report(const std::function<bool(const Report&)>& match,
                                                     std::chrono::milliseconds timeout, size_t since) {
  return wait_in(mutex_, changed_, reports_, match, timeout, since);
}

}  // namespace corvane::e2e
