#include "net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "base/ascii.h"
#include "net/lookup_pool.h"
#include "net/system_proxy.h"

namespace corvane::net {
namespace {

using Clock = std::chrono::steady_clock;

// Body bytes held for a reader before the transfer pauses, and the level at which a
// reader lets it go on.
constexpr size_t kHighWater = 4 << 20;
constexpr size_t kLowWater = 1 << 20;
// Received bytes are appended to the last block of the buffer while they fit, instead of
// each network read becoming a string of its own: a reader then takes a block as it is,
// without joining small pieces into a copy. A block that starts an empty buffer is small,
// so a short or slow body never holds a large allocation; while the buffer fills, each next
// one doubles, up to the largest. Each has room beyond its size for the few bytes a reader
// may append (`spare`).
constexpr size_t kFirstBlock = 64 << 10;
constexpr size_t kLargestBlock = 1 << 20;
constexpr size_t kBlockSpare = 16;
constexpr long kReceiveBufferSize = 256 << 10;
constexpr long kMaxHostConnections = 6;
constexpr long kMaxTotalConnections = 64;
// Threads of a client that may be inside a system proxy lookup at once.
constexpr size_t kProxyLookupThreads = 4;
// The longest the transfer thread sleeps when nothing wakes it.
constexpr Clock::duration kIdlePoll = std::chrono::seconds(1);

// The kinds of failure; each message is the kind, the URL and curl's own detail.
constexpr std::string_view kBuilderError = "builder error";
constexpr std::string_view kSendError = "error sending request";
constexpr std::string_view kRedirectError = "error following redirect";
constexpr std::string_view kDecodeError = "error decoding response body";
constexpr std::string_view kBodyError = "request or response body error";

Error failure(std::string_view kind, const std::string& url, const std::string& detail) {
  std::string message(kind);
  if (!url.empty()) message += " for url (" + url + ")";
  if (!detail.empty()) message += ": " + detail;
  return Error(std::move(message));
}

using ascii::iequals;

// A header line as the transfer hands it over, without the blanks around it and its CR LF.
std::string_view trim(std::string_view text) { return ascii::trim(text, ascii::kHttpWhitespace); }

bool has_header(const Headers& headers, std::string_view name) {
  return find_header(headers, name) != nullptr;
}

void drop_header(Headers& headers, std::string_view name) {
  std::erase_if(headers, [&](const Header& h) { return iequals(h.first, name); });
}

// scheme://host:port of an absolute URL, as far as redirects care about origins.
std::string origin_of(const std::string& url) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return url;
  size_t host_end = url.find_first_of("/?#", scheme_end + 3);
  return url.substr(0, host_end);
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

enum class CommandKind { Start, Cancel, Resume, ProxyAnswer };

}  // namespace

// The queue through which callers reach the worker thread. It outlives the worker, so a
// late cancel from a caller that still holds a Response after the client is gone is a
// harmless no-op.
struct Mailbox;

class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  // Shared with the reader; guarded by `mutex`.
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<ResponseHead> head;
  std::deque<std::string> chunks;
  size_t buffered = 0;
  size_t next_block = kFirstBlock;
  bool body_ended = false;
  std::optional<Error> error;
  bool paused = false;
  bool resume_posted = false;
  // Readers that asked to be called at the next change instead of waiting for it.
  std::vector<std::function<void()>> waiters;

  std::shared_ptr<Mailbox> mailbox;

  // Worker thread only.
  HttpRequest request;
  std::string url;
  std::string method;
  std::optional<std::string> body;
  unsigned redirects_left = 0;
  EasyHandle easy;
  HeaderList header_list;
  char error_buffer[CURL_ERROR_SIZE] = {};
  uint16_t hop_status = 0;
  Headers hop_headers;
  bool hop_head_done = false;
  std::optional<std::string> redirect_to;
  std::optional<Error> callback_error;
  Clock::time_point last_activity = Clock::now();
  curl_off_t last_downloaded = 0;
  curl_off_t last_uploaded = 0;
  CancelToken::Registration cancel_registration = 0;
  // The system's proxy for the current hop, once it has been asked.
  bool hop_proxy_known = false;
  std::optional<Proxy> hop_proxy;
  // Numbers the lookups of the system's proxy, so that an answer that comes after its
  // deadline is known for what it is.
  uint64_t proxy_lookup = 0;

  bool finished_locked() const { return error.has_value() || body_ended; }

  // Wakes the readers after a change; called without `mutex` held.
  void notify() {
    std::vector<std::function<void()>> woken;
    {
      std::lock_guard lock(mutex);
      woken.swap(waiters);
    }
    changed.notify_all();
    for (auto& waiter : woken) waiter();
  }

  void fail(Error reason) {
    {
      std::lock_guard lock(mutex);
      if (finished_locked()) return;
      error = std::move(reason);
    }
    notify();
  }

  void publish_head(ResponseHead response_head) {
    {
      std::lock_guard lock(mutex);
      if (!head) head = std::move(response_head);
    }
    notify();
  }

  // Reader side, with `mutex` held: the head or the failure; nullopt while neither is there.
  std::optional<Result<ResponseHead>> take_head_locked() const {
    if (head) return Result<ResponseHead>(*head);
    if (error) return Result<ResponseHead>(corvane::fail(*error));
    return std::nullopt;
  }

  // Reader side, with `mutex` held: the next chunk (joined with those after it up to
  // `limit`), the end, or the failure; nullopt while none of them is there.
  std::optional<Result<std::optional<std::string>>> take_chunk_locked(size_t limit, size_t spare);

  // Writer side, with `mutex` held: keeps received bytes, in the last block when they fit.
  void append_locked(const char* data, size_t size) {
    if (chunks.empty()) next_block = kFirstBlock;
    if (chunks.empty() || chunks.back().size() + size > chunks.back().capacity() - kBlockSpare) {
      std::string block;
      block.reserve(std::max(size, next_block) + kBlockSpare);
      next_block = std::min(next_block * 2, kLargestBlock);
      chunks.push_back(std::move(block));
    }
    chunks.back().append(data, size);
    buffered += size;
  }

  bool head_published() {
    std::lock_guard lock(mutex);
    return head.has_value();
  }
};

struct Command {
  CommandKind kind;
  std::shared_ptr<Transfer> transfer;
  // ProxyAnswer: which lookup answered, and its answer.
  uint64_t lookup = 0;
  std::optional<Proxy> proxy;
};

struct Mailbox {
  std::mutex mutex;
  std::deque<Command> commands;
  bool closed = false;
  CURLM* multi = nullptr;

  void post(Command command) {
    std::lock_guard lock(mutex);
    if (closed) return;
    commands.push_back(std::move(command));
    curl_multi_wakeup(multi);
  }
  void post(CommandKind kind, std::shared_ptr<Transfer> transfer) {
    post(Command{kind, std::move(transfer), 0, std::nullopt});
  }
};

std::optional<Result<std::optional<std::string>>> Transfer::take_chunk_locked(size_t limit, size_t spare) {
  using Chunk = Result<std::optional<std::string>>;
  auto resume_if_drained = [&] {
    if (paused && !resume_posted && buffered <= kLowWater) {
      resume_posted = true;
      mailbox->post(CommandKind::Resume, shared_from_this());
    }
  };
  resume_if_drained();
  if (!chunks.empty()) {
    size_t count = 1, size = chunks.front().size();
    while (count < chunks.size() && size + chunks[count].size() <= limit) size += chunks[count++].size();
    std::string chunk = std::move(chunks.front());
    chunks.pop_front();
    chunk.reserve(size + spare);
    for (; count > 1; --count) {
      chunk += chunks.front();
      chunks.pop_front();
    }
    buffered -= chunk.size();
    resume_if_drained();
    return Chunk(std::optional<std::string>(std::move(chunk)));
  }
  if (error) return Chunk(corvane::fail(*error));
  if (body_ended) return Chunk(std::optional<std::string>());
  return std::nullopt;
}

namespace {

// Runs `attempt` under the transfer's lock now and again after every change until it
// gives a result, then hands the result to `done` outside the lock.
template <typename R>
void await(std::shared_ptr<Transfer> t, std::function<std::optional<R>(Transfer&)> attempt,
           std::function<void(R)> done) {
  std::unique_lock lock(t->mutex);
  if (std::optional<R> result = attempt(*t)) {
    lock.unlock();
    done(std::move(*result));
    return;
  }
  t->waiters.push_back([t, attempt = std::move(attempt), done = std::move(done)]() mutable {
    await<R>(std::move(t), std::move(attempt), std::move(done));
  });
}

void cancel_transfer(const std::shared_ptr<Transfer>& transfer) {
  transfer->fail(Error(std::string(kRequestCanceled)));
  transfer->mailbox->post(CommandKind::Cancel, transfer);
}

std::string current_url(Transfer& t) {
  char* effective = nullptr;
  curl_easy_getinfo(t.easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
  return effective ? effective : t.url;
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A Location value resolved against the URL it came from, with curl's own URL rules (the
// ones curl itself follows redirects by). An unusable value is returned as it stands and
// fails when it is requested.
std::string resolve(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  char* text = nullptr;
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
    return location;
  std::string resolved(text);
  curl_free(text);
  return resolved;
}

ResponseHead head_from(Transfer& t) {
  ResponseHead head;
  head.status = t.hop_status;
  head.status_text = std::string(reason_phrase(t.hop_status));
  head.url = current_url(t);
  head.headers = t.hop_headers;
  return head;
}

bool is_followed_status(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The end of one response head: store its cookies, then either remember where the
// redirect goes or hand the head to the reader.
void end_of_head(Transfer& t) {
  t.hop_head_done = true;
  if (t.request.cookies) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : t.hop_headers)
      if (iequals(name, "set-cookie")) lines.push_back(value);
    if (!lines.empty()) t.request.cookies->store(t.url, lines);
  }
  std::optional<std::string> location;
  for (const auto& [name, value] : t.hop_headers)
    if (!location && iequals(name, "location")) location = value;
  if (t.request.max_redirects > 0 && is_followed_status(t.hop_status) && location) {
    std::string next = resolve(current_url(t), *location);
    if (t.redirects_left == 0) {
      t.callback_error =
          failure(kRedirectError, next,
                  "too many redirects (at most " + std::to_string(t.request.max_redirects) + ")");
    } else if (t.request.redirect_check) {
      if (Status allowed = t.request.redirect_check(next); !allowed)
        t.callback_error = failure(kRedirectError, next, allowed.error().message);
    }
    if (!t.callback_error) t.redirect_to = std::move(next);
    return;
  }
  t.publish_head(head_from(t));
}

void note_activity(Transfer& t) { t.last_activity = Clock::now(); }

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t total = size * count;
  note_activity(t);
  if (t.hop_head_done) return total;  // trailers
  std::string_view line(data, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t.hop_headers.clear();
    t.hop_status = 0;
    size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      std::string_view code = line.substr(space + 1, 3);
      for (char c : code) {
        if (c < '0' || c > '9') break;
        t.hop_status = static_cast<uint16_t>(t.hop_status * 10 + (c - '0'));
      }
    }
  } else if (line.empty()) {
    if (t.hop_status >= 100 && t.hop_status < 200) return total;  // interim response
    end_of_head(t);
    if (t.callback_error) return 0;
  } else if ((line.front() == ' ' || line.front() == '\t') && !t.hop_headers.empty()) {
    t.hop_headers.back().second += " ";
    t.hop_headers.back().second += trim(line);
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    t.hop_headers.emplace_back(std::string(trim(line.substr(0, colon))),
                               std::string(trim(line.substr(colon + 1))));
  }
  return total;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t total = size * count;
  note_activity(t);
  if (t.redirect_to) return total;  // the body of a redirect is not wanted
  if (!t.hop_head_done) end_of_head(t);
  {
    std::lock_guard lock(t.mutex);
    if (t.error) return total;
    if (t.buffered >= kHighWater) {
      t.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t.append_locked(data, total);
  }
  t.notify();
  return total;
}

int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto& t = *static_cast<Transfer*>(user);
  if (downloaded != t.last_downloaded || uploaded != t.last_uploaded) {
    t.last_downloaded = downloaded;
    t.last_uploaded = uploaded;
    note_activity(t);
  }
  return 0;
}

const Proxy* proxy_for(const HttpRequest& request, const std::string& url) {
  if (url.starts_with("https:") && request.proxy.https) return &*request.proxy.https;
  if (url.starts_with("http:") && request.proxy.http) return &*request.proxy.http;
  if (request.proxy.all) return &*request.proxy.all;
  return nullptr;
}

// Configures the easy handle for the current hop of `t`.
Status configure(Transfer& t) {
  CURL* easy = t.easy.get();
  const HttpRequest& r = t.request;
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
  };
  t.error_buffer[0] = '\0';
  set(CURLOPT_ERRORBUFFER, t.error_buffer);
  set(CURLOPT_URL, t.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  Headers headers = r.headers;
  const bool posting = t.body.has_value() || t.method == "POST";
  if (t.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (t.method == "GET" && !t.body) {
    set(CURLOPT_HTTPGET, 1L);
  } else if (posting) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body ? t.body->size() : 0));
    set(CURLOPT_POSTFIELDS, t.body ? t.body->data() : "");
    if (t.method != "POST") set(CURLOPT_CUSTOMREQUEST, t.method.c_str());
  } else {
    set(CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }
  // curl would add a form content type to bodies and hold large ones for a 100-continue;
  // the caller's headers are the whole truth.
  if (posting && !has_header(headers, "content-type")) headers.emplace_back("Content-Type", "");
  if (!has_header(headers, "expect")) headers.emplace_back("Expect", "");
  if (r.cookies) {
    std::string cookie = r.cookies->cookies_for(t.url);
    if (!cookie.empty()) headers.emplace_back("Cookie", cookie);
  }
  t.header_list.reset();
  for (const auto& [name, value] : headers) {
    // "Name:" removes a header curl would add; "Name;" sends one with an empty value.
    bool removal = value.empty() && (iequals(name, "content-type") || iequals(name, "expect"));
    std::string line = name + (removal ? ":" : value.empty() ? ";" : ": " + value);
    curl_slist* grown = curl_slist_append(t.header_list.get(), line.c_str());
    if (!grown) return fail(failure(kBuilderError, t.url, "out of memory"));
    t.header_list.release();
    t.header_list.reset(grown);
  }
  set(CURLOPT_HTTPHEADER, t.header_list.get());
  if (r.decompress) set(CURLOPT_ACCEPT_ENCODING, "");
  if (r.connect_timeout) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connect_timeout->count()));

  set(CURLOPT_SSL_VERIFYPEER, r.tls.accept_invalid_certs ? 0L : 1L);
  set(CURLOPT_SSL_VERIFYHOST, r.tls.accept_invalid_hostnames ? 0L : 2L);
  set(CURLOPT_PROXY_SSL_VERIFYPEER, r.tls.accept_invalid_certs ? 0L : 1L);
  set(CURLOPT_PROXY_SSL_VERIFYHOST, r.tls.accept_invalid_hostnames ? 0L : 2L);
  if (r.tls.ca_file) {
    set(CURLOPT_CAINFO, r.tls.ca_file->c_str());
    set(CURLOPT_PROXY_CAINFO, r.tls.ca_file->c_str());
  }

  const Proxy* proxy = proxy_for(r, t.url);
  if (!proxy && t.hop_proxy) proxy = &*t.hop_proxy;
  if (proxy) {
    set(CURLOPT_PROXY, proxy->url.c_str());
    if (proxy->basic_auth) {
      set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
      set(CURLOPT_PROXYUSERNAME, proxy->basic_auth->username.c_str());
      set(CURLOPT_PROXYPASSWORD, proxy->basic_auth->password.c_str());
    }
    if (!proxy->no_proxy.empty()) set(CURLOPT_NOPROXY, proxy->no_proxy.c_str());
  } else {
    set(CURLOPT_PROXY, "");  // never curl's own reading of the environment
  }

  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &t);
  set(CURLOPT_XFERINFOFUNCTION, on_progress);
  set(CURLOPT_XFERINFODATA, &t);
  set(CURLOPT_NOPROGRESS, 0L);
  if (rc != CURLE_OK) return fail(failure(kBuilderError, t.url, curl_easy_strerror(rc)));
  return {};
}

Error transport_error(Transfer& t, CURLcode code) {
  std::string detail = t.error_buffer[0] ? t.error_buffer : curl_easy_strerror(code);
  if (code == CURLE_BAD_CONTENT_ENCODING) return failure(kDecodeError, t.url, detail);
  if (t.head_published()) return failure(kBodyError, t.url, detail);
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_NOT_BUILT_IN:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION:
      return failure(kBuilderError, t.url, detail);
    case CURLE_TOO_MANY_REDIRECTS:
      return failure(kRedirectError, t.url, detail);
    default:
      return failure(kSendError, t.url, detail);
  }
}

}  // namespace

struct HttpClient::Worker {
  CURLM* multi = nullptr;
  std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
  std::map<CURL*, std::shared_ptr<Transfer>> active;
  // Transfers whose hop waits for the system's proxy answer, with the time it is waited
  // for until.
  std::map<std::shared_ptr<Transfer>, Clock::time_point> resolving;
  LookupPool proxy_lookups{kProxyLookupThreads};
  std::thread thread;

  Worker() {
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxHostConnections);
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, kMaxTotalConnections);
    mailbox->multi = multi;
    thread = std::thread([this] { run(); });
  }

  ~Worker() {
    {
      std::lock_guard lock(mailbox->mutex);
      mailbox->closed = true;
      curl_multi_wakeup(multi);
    }
    thread.join();
    for (auto& command : mailbox->commands) command.transfer->fail(Error(std::string(kRequestCanceled)));
    mailbox->commands.clear();
    for (auto& [easy, transfer] : active) {
      transfer->fail(Error(std::string(kRequestCanceled)));
      detach(*transfer);
    }
    active.clear();
    for (auto& [transfer, deadline] : resolving) transfer->fail(Error(std::string(kRequestCanceled)));
    resolving.clear();
    curl_multi_cleanup(multi);
  }

  void run() {
    for (;;) {
      std::deque<Command> commands;
      {
        std::lock_guard lock(mailbox->mutex);
        if (mailbox->closed) return;
        commands.swap(mailbox->commands);
      }
      for (auto& command : commands) handle(command);
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) completed(message->easy_handle, message->data.result);
      }
      check_stalls();
      check_proxy_deadlines();
      curl_multi_poll(multi, nullptr, 0, poll_timeout_ms(), nullptr);
    }
  }

  void handle(Command& command) {
    const std::shared_ptr<Transfer>& t = command.transfer;
    switch (command.kind) {
      case CommandKind::Start:
        if (t->request.cancel.is_cancelled()) t->fail(Error(std::string(kRequestCanceled)));
        start_hop(t);
        break;
      case CommandKind::ProxyAnswer: {
        auto waiting = resolving.find(t);
        if (waiting == resolving.end() || t->proxy_lookup != command.lookup) break;  // gone direct already
        resolving.erase(waiting);
        t->hop_proxy = std::move(command.proxy);
        t->hop_proxy_known = true;
        start_hop(t);
        break;
      }
      case CommandKind::Cancel:
        resolving.erase(t);
        if (t->easy) {
          active.erase(t->easy.get());
          detach(*t);
        }
        finish(*t);
        break;
      case CommandKind::Resume: {
        {
          std::lock_guard lock(t->mutex);
          t->paused = false;
          t->resume_posted = false;
        }
        note_activity(*t);
        if (t->easy) curl_easy_pause(t->easy.get(), CURLPAUSE_CONT);
        break;
      }
    }
  }

  void start_hop(const std::shared_ptr<Transfer>& t) {
    {
      std::lock_guard lock(t->mutex);
      if (t->finished_locked()) return finish(*t);
    }
    if (t->request.system_proxy && !t->hop_proxy_known && !proxy_for(t->request, t->url))
      return resolve_proxy(t);
    t->easy.reset(curl_easy_init());
    t->hop_status = 0;
    t->hop_headers.clear();
    t->hop_head_done = false;
    t->redirect_to.reset();
    t->last_activity = Clock::now();
    t->last_downloaded = t->last_uploaded = 0;
    if (!t->easy) return abandon(*t, failure(kBuilderError, t->url, "cannot create a transfer"));
    if (Status configured = configure(*t); !configured) return abandon(*t, configured.error());
    if (curl_multi_add_handle(multi, t->easy.get()) != CURLM_OK)
      return abandon(*t, failure(kBuilderError, t->url, "cannot start the transfer"));
    active[t->easy.get()] = t;
  }

  // Asks the system for the hop's proxy on the lookup pool. The answer comes back
  // through the mailbox and starts the hop, unless the deadline has started it first.
  void resolve_proxy(const std::shared_ptr<Transfer>& t) {
    const uint64_t lookup = ++t->proxy_lookup;
    auto ask = [t, lookup, mailbox = mailbox, system_proxy = t->request.system_proxy, url = t->url] {
      mailbox->post(Command{CommandKind::ProxyAnswer, t, lookup, system_proxy->proxy_for(url)});
    };
    if (!proxy_lookups.run(std::move(ask)))
      return abandon(*t, failure(kSendError, t->url, "cannot look up the system's proxy"));
    resolving[t] = Clock::now() + t->request.system_proxy_deadline;
  }

  // Hops whose proxy answer is overdue go direct.
  void check_proxy_deadlines() {
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Transfer>> overdue;
    for (const auto& [t, deadline] : resolving) {
      if (deadline <= now) overdue.push_back(t);
    }
    for (const auto& t : overdue) {
      resolving.erase(t);
      t->request.slow_proxy_notice->tell(t->url, t->request.system_proxy_deadline);
      t->hop_proxy.reset();
      t->hop_proxy_known = true;
      start_hop(t);
    }
  }

  // Until the next proxy deadline, at most kIdlePoll.
  int poll_timeout_ms() const {
    auto wait = kIdlePoll;
    const auto now = Clock::now();
    for (const auto& [t, deadline] : resolving)
      wait = std::min(wait, std::max(deadline - now, Clock::duration::zero()));
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
  }

  void completed(CURL* easy, CURLcode code) {
    auto found = active.find(easy);
    if (found == active.end()) return;
    std::shared_ptr<Transfer> t = found->second;
    active.erase(found);
    if (t->callback_error) return abandon(*t, *t->callback_error);
    if (code != CURLE_OK) return abandon(*t, transport_error(*t, code));
    if (t->redirect_to) {
      follow_redirect(*t);
      detach(*t);
      return start_hop(t);
    }
    if (!t->head_published()) t->publish_head(head_from(*t));
    {
      std::lock_guard lock(t->mutex);
      t->body_ended = true;
    }
    t->notify();
    detach(*t);
    finish(*t);
  }

  // Method and headers for the next hop, as browsers rewrite them.
  static void follow_redirect(Transfer& t) {
    const uint16_t status = t.hop_status;
    if ((status == 303 && t.method != "HEAD") || ((status == 301 || status == 302) && t.method == "POST")) {
      t.method = "GET";
      t.body.reset();
      drop_header(t.request.headers, "content-type");
      drop_header(t.request.headers, "content-length");
    }
    if (origin_of(*t.redirect_to) != origin_of(t.url)) drop_header(t.request.headers, "authorization");
    t.url = *t.redirect_to;
    t.hop_proxy_known = false;
    t.hop_proxy.reset();
    --t.redirects_left;
  }

  void check_stalls() {
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Transfer>> stalled;
    for (auto& [easy, t] : active) {
      if (!t->request.stall_timeout) continue;
      {
        std::lock_guard lock(t->mutex);
        if (t->paused) continue;
      }
      if (now - t->last_activity > *t->request.stall_timeout) stalled.push_back(t);
    }
    for (auto& t : stalled) {
      active.erase(t->easy.get());
      std::string detail =
          "no data received for " + std::to_string(t->request.stall_timeout->count()) + " seconds";
      abandon(*t, failure(t->head_published() ? kBodyError : kSendError, t->url, detail));
    }
  }

  void abandon(Transfer& t, Error reason) {
    t.fail(std::move(reason));
    detach(t);
    finish(t);
  }

  void detach(Transfer& t) {
    if (!t.easy) return;
    curl_multi_remove_handle(multi, t.easy.get());
    t.easy.reset();
    t.header_list.reset();
  }

  static void finish(Transfer& t) {
    if (t.cancel_registration) t.request.cancel.forget(t.cancel_registration);
    t.cancel_registration = 0;
  }
};

HttpClient::HttpClient() : worker_(std::make_unique<Worker>()) {}
HttpClient::~HttpClient() = default;

Response HttpClient::send(HttpRequest request) {
  auto t = std::make_shared<Transfer>();
  t->mailbox = worker_->mailbox;
  t->url = request.url;
  t->method = request.method;
  t->body = std::move(request.body);
  t->redirects_left = request.max_redirects;
  t->request = std::move(request);
  if (!t->request.slow_proxy_notice) t->request.slow_proxy_notice = std::make_shared<SlowProxyNotice>();
  std::weak_ptr<Transfer> weak = t;
  // Registered before the start is posted: the worker reads the registration only after
  // it has taken the start command, which the mailbox's lock orders after this line.
  t->cancel_registration = t->request.cancel.on_cancel([weak] {
    if (auto transfer = weak.lock()) cancel_transfer(transfer);
  });
  t->mailbox->post(CommandKind::Start, t);
  return Response(t);
}

Result<FetchedResponse> HttpClient::fetch(HttpRequest request,
                                          const std::function<Status(std::string_view)>& on_chunk) {
  Response response = send(std::move(request));
  auto head = response.head();
  if (!head) return fail(head.error());
  FetchedResponse result{std::move(*head), {}};
  for (;;) {
    auto chunk = response.next_chunk();
    if (!chunk) return fail(chunk.error());
    if (!*chunk) break;
    if (on_chunk) {
      if (Status taken = on_chunk(**chunk); !taken) {
        response.cancel();
        return fail(taken.error());
      }
    } else {
      result.body += **chunk;
    }
  }
  return result;
}

const std::string* find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (ascii::iequals(key, name)) return &value;
  return nullptr;
}

std::optional<std::string> ResponseHead::header(std::string_view name) const {
  const std::string* value = find_header(headers, name);
  return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
}

Response::Response(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&& other) noexcept {
  if (this != &other) {
    cancel();
    transfer_ = std::move(other.transfer_);
  }
  return *this;
}

Response::~Response() { cancel(); }

void Response::cancel() {
  if (!transfer_) return;
  bool finished;
  {
    std::lock_guard lock(transfer_->mutex);
    finished = transfer_->finished_locked();
  }
  if (!finished) cancel_transfer(transfer_);
}

Result<ResponseHead> Response::head() {
  std::unique_lock lock(transfer_->mutex);
  std::optional<Result<ResponseHead>> taken;
  transfer_->changed.wait(lock, [&] { return (taken = transfer_->take_head_locked()).has_value(); });
  return std::move(*taken);
}

Result<std::optional<std::string>> Response::next_chunk() { return next_available(0); }

Result<std::optional<std::string>> Response::next_available(size_t limit, size_t spare) {
  std::unique_lock lock(transfer_->mutex);
  std::optional<Result<std::optional<std::string>>> taken;
  transfer_->changed.wait(lock,
                          [&] { return (taken = transfer_->take_chunk_locked(limit, spare)).has_value(); });
  return std::move(*taken);
}

void Response::on_head(std::function<void(Result<ResponseHead>)> done) {
  await<Result<ResponseHead>>(
      transfer_, [](Transfer& t) { return t.take_head_locked(); }, std::move(done));
}

void Response::on_available(size_t limit, size_t spare,
                            std::function<void(Result<std::optional<std::string>>)> done) {
  await<Result<std::optional<std::string>>>(
      transfer_, [limit, spare](Transfer& t) { return t.take_chunk_locked(limit, spare); }, std::move(done));
}

}  // namespace corvane::net
