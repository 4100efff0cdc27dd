#pragma once
// Why a page load failed, from the GError WebKitGTK reports: the network layer's errors pass
// through with their own domains (GIO, its resolver and TLS), beside WebKit's policy and
// network errors. Display-free: the GTK backend hands in the error's domain name
// (g_quark_to_string) and code; the codes are GIO's and WebKit's numbers, checked against
// their headers where the backend is built.

#include <string_view>

#include "shell/webview.h"

namespace corvane::shell::gtk {

inline constexpr std::string_view kIOErrorDomain = "g-io-error-quark";
inline constexpr std::string_view kResolverErrorDomain = "g-resolver-error-quark";
inline constexpr std::string_view kTlsErrorDomain = "g-tls-error-quark";
inline constexpr std::string_view kPolicyErrorDomain = "WebKitPolicyError";
inline constexpr std::string_view kNetworkErrorDomain = "WebKitNetworkError";

// The codes of kIOErrorDomain the shell tells apart (GIOErrorEnum).
namespace io_error {
inline constexpr int kCancelled = 19;
inline constexpr int kTimedOut = 24;
inline constexpr int kHostNotFound = 28;
inline constexpr int kPartialInput = 34;
inline constexpr int kHostUnreachable = 37;
inline constexpr int kNetworkUnreachable = 38;
inline constexpr int kConnectionRefused = 39;
inline constexpr int kProxyFailed = 40;
inline constexpr int kProxyAuthFailed = 41;
inline constexpr int kProxyNeedAuth = 42;
inline constexpr int kProxyNotAllowed = 43;
inline constexpr int kConnectionClosed = 44;
inline constexpr int kNotConnected = 45;
}  // namespace io_error

// The codes of kNetworkErrorDomain the shell tells apart (WebKitNetworkError).
namespace network_error {
inline constexpr int kTransport = 300;
inline constexpr int kCancelled = 302;
}  // namespace network_error

// Cancelled means the load was stopped by the user, a policy decision or a newer load: not
// a failure to report.
LoadFailureReason load_failure_reason(std::string_view domain, int code);

}  // namespace corvane::shell::gtk
