#pragma once
// The HTTP client every network user of the shell goes through (the updater and the
// pages' fetch service). It runs on libcurl with certificate and host-name checks always
// on unless the request's own TLS settings say otherwise.
//
// Threading: one worker thread drives all transfers of a client through a curl multi
// handle, so any number of requests are in flight at once and none of them holds a
// thread while it waits for the network. Callers start a request with `send`, which
// returns at once, and then either block on the returned Response for its head and for
// each body chunk (or use `fetch`, which does both), or ask to be called back when they
// have arrived. A request waiting in the multi handle's connection queue is still
// reachable by cancellation. The system's proxy answer is sought apart from the transfer
// thread, since it may have to run an auto-configuration script, and waited for only up
// to a deadline.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "net/cancel.h"

namespace corvane::net {

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

// The value of the first header named `name` (case-insensitive); null when there is none.
const std::string* find_header(const Headers& headers, std::string_view name);

// The text of a cancelled request's failure.
inline constexpr std::string_view kRequestCanceled = "Request canceled";

class SystemProxy;
class SlowProxyNotice;

// How long a request waits for the system's proxy answer before it goes direct. An
// auto-configuration script that has not been fetched and run by then is given up on.
inline constexpr std::chrono::seconds kSystemProxyDeadline{10};

// Cookies kept outside the client. Called on the client's worker thread: `cookies_for`
// before each request of a redirect chain (its result becomes the Cookie header; nothing
// is sent for an empty result), `store` with the Set-Cookie values of every response head.
class CookieJar {
 public:
  virtual ~CookieJar() = default;
  virtual std::string cookies_for(const std::string& url) = 0;
  virtual void store(const std::string& url, const std::vector<std::string>& set_cookie_lines) = 0;
};

struct ProxyAuth {
  std::string username;
  std::string password;
};

struct Proxy {
  std::string url;
  std::optional<ProxyAuth> basic_auth;
  // Comma-separated host names (with optional leading dots) and addresses reached directly.
  std::string no_proxy;
};

// Which requests go through which proxy: `http` and `https` by the request URL's scheme,
// `all` for those without a scheme-specific entry. Without any entry a request asks the
// request's `system_proxy`, and goes direct without one.
struct ProxySettings {
  std::optional<Proxy> all;
  std::optional<Proxy> http;
  std::optional<Proxy> https;
};

struct TlsSettings {
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  // Trust only the certificates in this PEM file instead of the system's store. Tests use
  // it to trust a certificate they made; the shell itself never sets it.
  std::optional<std::string> ca_file;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;  // sent in order; repeated names are kept
  std::optional<std::string> body;
  // 0 returns a 3xx response as it is; n follows at most n redirects.
  unsigned max_redirects = 10;
  // Called with each redirect target before it is followed; a failure ends the request
  // with an "error following redirect" naming the target and carrying the message.
  std::function<Status(const std::string& target)> redirect_check;
  std::optional<std::chrono::milliseconds> connect_timeout;
  // A transfer that receives and sends no byte for this long fails. No other time limit
  // applies. While the caller leaves the body unread the transfer is paused and this
  // guard does not run.
  std::optional<std::chrono::seconds> stall_timeout;
  ProxySettings proxy;
  // Asked for every hop's URL when `proxy` has no entry for it, on a small pool of threads
  // shared by the client's requests. A hop whose answer has not come after
  // `system_proxy_deadline` goes direct, and `slow_proxy_notice` (by default one of the
  // request's own) says so on standard error.
  std::shared_ptr<SystemProxy> system_proxy;
  std::chrono::milliseconds system_proxy_deadline = kSystemProxyDeadline;
  std::shared_ptr<SlowProxyNotice> slow_proxy_notice;
  TlsSettings tls;
  // Ask for compressed bodies and decode them. Off for payloads whose exact bytes matter.
  bool decompress = true;
  std::shared_ptr<CookieJar> cookies;
  CancelToken cancel;
};

struct ResponseHead {
  uint16_t status = 0;
  std::string status_text;  // the standard reason phrase of `status`, "" when it has none
  std::string url;          // the final URL after redirects
  Headers headers;          // as received: names in their original case, in order

  // The value of the first header named `name` (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
};

// The standard reason phrase of an HTTP status code, "" for a code without one.
std::string_view reason_phrase(uint16_t status);

class Transfer;

// A request in flight. Dropping it before the body has been read to the end cancels it.
class Response {
 public:
  explicit Response(std::shared_ptr<Transfer> transfer);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;
  ~Response();

  // Blocks until the final response head has arrived or the request failed.
  Result<ResponseHead> head();
  // Blocks for the next body chunk; nullopt once the body has ended.
  Result<std::optional<std::string>> next_chunk();
  // Blocks like next_chunk, then joins to it the chunks already received after it, up to
  // `limit` bytes in all, so that one call takes whatever a fast body has buffered. A
  // joined chunk has room for `spare` more bytes, which the caller can append uncopied.
  Result<std::optional<std::string>> next_available(size_t limit, size_t spare = 0);

  // head() and next_available() without waiting: `done` runs once with their result as
  // soon as it is known, at once on this thread when it is, else later on the client's
  // transfer thread or on the thread that cancels. It must be short and never block.
  // One read at a time: a read started while another waits is not ordered after it.
  void on_head(std::function<void(Result<ResponseHead>)> done);
  void on_available(size_t limit, size_t spare, std::function<void(Result<std::optional<std::string>>)> done);

  void cancel();

 private:
  std::shared_ptr<Transfer> transfer_;
};

struct FetchedResponse {
  ResponseHead head;
  std::string body;  // empty when a chunk callback received the body
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  Response send(HttpRequest request);

  // Sends and waits for the whole response on the calling thread. With `on_chunk` each
  // body chunk goes to it as it arrives (a failure it returns ends the transfer with
  // that failure); without, the body is collected into the result.
  Result<FetchedResponse> fetch(HttpRequest request,
                                const std::function<Status(std::string_view)>& on_chunk = {});

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace corvane::net
