// The system proxy on macOS: the network settings as CFNetwork reads them, with proxy
// auto-configuration (a script's URL or the script itself) run for the request's URL.

#include "net/system_proxy.h"

#include <chrono>
#include <string>

#include "net/cfnetwork_api.h"

namespace corvane::net {
namespace {

// An auto-configuration script that takes longer than the requests wait for an answer
// (to download and run) is given up on, so that the lookup's thread is free again when
// the request goes direct.
constexpr CFTimeInterval kAutoConfigurationTimeout =
    std::chrono::duration<CFTimeInterval>(kSystemProxyDeadline).count();

// Owns one Core Foundation reference.
template <typename T>
class Ref {
 public:
  explicit Ref(T object = nullptr) : object_(object) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (object_) CFRelease(object_);
  }
  T get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T object_;
};

std::optional<std::string> text_of(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return std::nullopt;
  auto string = static_cast<CFStringRef>(value);
  const CFIndex size =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<size_t>(size), '\0');
  if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) return std::nullopt;
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

std::optional<int> number_of(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CFNumberGetTypeID()) return std::nullopt;
  SInt32 number = 0;
  if (!CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &number)) return std::nullopt;
  return number;
}

CFTypeRef entry(CFDictionaryRef dictionary, CFStringRef key) { return CFDictionaryGetValue(dictionary, key); }

bool is_type(CFDictionaryRef proxy, CFStringRef type) {
  CFTypeRef value = entry(proxy, kCFProxyTypeKey);
  return value && CFEqual(value, type);
}

// An http, https or socks entry as a proxy URL; "direct://" for the no-proxy entry.
std::optional<Proxy> proxy_of(CFDictionaryRef entry_dictionary) {
  const char* scheme = is_type(entry_dictionary, kCFProxyTypeSOCKS) ? "socks5" : "http";
  auto host = text_of(entry(entry_dictionary, kCFProxyHostNameKey));
  if (!host || host->empty()) return std::nullopt;
  Proxy proxy;
  proxy.url =
      std::string(scheme) + "://" + (host->find(':') != std::string::npos ? "[" + *host + "]" : *host);
  if (auto port = number_of(entry(entry_dictionary, kCFProxyPortNumberKey)); port && *port > 0)
    proxy.url += ":" + std::to_string(*port);
  auto user = text_of(entry(entry_dictionary, kCFProxyUsernameKey));
  auto password = text_of(entry(entry_dictionary, kCFProxyPasswordKey));
  if (user && !user->empty()) proxy.basic_auth = ProxyAuth{*user, password.value_or("")};
  return proxy;
}

struct AutoConfigurationResult {
  CFArrayRef proxies = nullptr;
  bool done = false;
};

void auto_configuration_done(void* client, CFArrayRef proxies, CFErrorRef error) {
  auto* result = static_cast<AutoConfigurationResult*>(client);
  if (!error && proxies) result->proxies = static_cast<CFArrayRef>(CFRetain(proxies));
  result->done = true;
  CFRunLoopStop(CFRunLoopGetCurrent());
}

// Runs an auto-configuration script (by its URL, or given as text) for `target` on this
// thread's run loop, in a mode of its own so that nothing else of the thread runs.
CFArrayRef run_auto_configuration(CFDictionaryRef entry_dictionary, CFURLRef target) {
  static const CFStringRef mode = CFStringCreateWithCString(
      kCFAllocatorDefault, "corvane.proxy-auto-configuration", kCFStringEncodingUTF8);
  AutoConfigurationResult result;
  CFStreamClientContext context{0, &result, nullptr, nullptr, nullptr};
  CFRunLoopSourceRef source = nullptr;
  if (is_type(entry_dictionary, kCFProxyTypeAutoConfigurationURL)) {
    auto script_url = static_cast<CFURLRef>(entry(entry_dictionary, kCFProxyAutoConfigurationURLKey));
    if (script_url)
      source =
          CFNetworkExecuteProxyAutoConfigurationURL(script_url, target, auto_configuration_done, &context);
  } else {
    auto script = entry(entry_dictionary, kCFProxyAutoConfigurationJavaScriptKey);
    if (text_of(script))
      source = CFNetworkExecuteProxyAutoConfigurationScript(static_cast<CFStringRef>(script), target,
                                                            auto_configuration_done, &context);
  }
  if (!source) return nullptr;
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  CFRunLoopAddSource(loop, source, mode);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(kAutoConfigurationTimeout);
  while (!result.done) {
    const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
    if (left.count() <= 0) break;
    CFRunLoopRunInMode(mode, left.count(), true);
  }
  // A script still running past the deadline is stopped, as CFProxySupport.h asks of a
  // request that is given up; its callback then never comes.
  if (!result.done) CFRunLoopSourceInvalidate(source);
  CFRunLoopRemoveSource(loop, source, mode);
  CFRelease(source);
  return result.proxies;
}

// The first usable entry of a proxy list, running auto-configuration entries.
std::optional<Proxy> choose(CFArrayRef proxies, CFURLRef target, int depth) {
  const CFIndex count = CFArrayGetCount(proxies);
  for (CFIndex i = 0; i < count; ++i) {
    auto entry_dictionary = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(proxies, i));
    if (is_type(entry_dictionary, kCFProxyTypeNone)) return std::nullopt;
    if (is_type(entry_dictionary, kCFProxyTypeHTTP) || is_type(entry_dictionary, kCFProxyTypeHTTPS) ||
        is_type(entry_dictionary, kCFProxyTypeSOCKS)) {
      if (auto proxy = proxy_of(entry_dictionary)) return proxy;
      continue;
    }
    if (depth == 0 && (is_type(entry_dictionary, kCFProxyTypeAutoConfigurationURL) ||
                       is_type(entry_dictionary, kCFProxyTypeAutoConfigurationJavaScript))) {
      Ref<CFArrayRef> configured(run_auto_configuration(entry_dictionary, target));
      if (configured) return choose(configured.get(), target, depth + 1);
    }
  }
  return std::nullopt;
}

class CFNetworkSystemProxy final : public SystemProxy {
 public:
  std::optional<Proxy> proxy_for(const std::string& url) override {
    Ref<CFURLRef> target(CFURLCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(url.data()),
                                              static_cast<CFIndex>(url.size()), kCFStringEncodingUTF8,
                                              nullptr));
    Ref<CFDictionaryRef> settings(CFNetworkCopySystemProxySettings());
    if (!target || !settings) return std::nullopt;
    Ref<CFArrayRef> proxies(CFNetworkCopyProxiesForURL(target.get(), settings.get()));
    if (!proxies) return std::nullopt;
    return choose(proxies.get(), target.get(), 0);
  }
};

}  // namespace

std::shared_ptr<SystemProxy> system_proxy() {
  static const auto proxy = std::make_shared<CFNetworkSystemProxy>();
  return proxy;
}

}  // namespace corvane::net
