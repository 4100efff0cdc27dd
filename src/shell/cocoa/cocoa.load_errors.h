#pragma once
// Why a page load failed, from the error WKWebView reports: Foundation's URL loading codes
// and WebKit's own. Display-free: the macOS backend hands in the error's domain and code.

#include <string_view>

#include "shell/webview.h"

namespace corvane::shell::cocoa {

inline constexpr std::string_view kURLErrorDomain = "NSURLErrorDomain";
inline constexpr std::string_view kWebKitErrorDomain = "WebKitErrorDomain";

// The codes of kURLErrorDomain the shell tells apart, as Foundation numbers them.
namespace url_error {
inline constexpr long kCancelled = -999;
inline constexpr long kTimedOut = -1001;
inline constexpr long kCannotFindHost = -1003;
inline constexpr long kCannotConnectToHost = -1004;
inline constexpr long kNetworkConnectionLost = -1005;
inline constexpr long kDNSLookupFailed = -1006;
inline constexpr long kNotConnectedToInternet = -1009;
inline constexpr long kInternationalRoamingOff = -1018;
inline constexpr long kCallIsActive = -1019;
inline constexpr long kDataNotAllowed = -1020;
// The secure-connection codes run from this one down to kClientCertificateRequired.
inline constexpr long kSecureConnectionFailed = -1200;
inline constexpr long kClientCertificateRequired = -1206;
}  // namespace url_error

// The codes of kWebKitErrorDomain for a load that a decision stopped rather than the
// network: a type or address the view cannot show, a navigation the policy refused or
// turned into a download, a port WebKit never loads from.
namespace webkit_error {
inline constexpr long kCannotShowMIMEType = 100;
inline constexpr long kCannotUseRestrictedPort = 103;
}  // namespace webkit_error

// Cancelled means the load was stopped, replaced by a newer one or turned into a download:
// not a failure to report.
LoadFailureReason url_load_failure_reason(std::string_view domain, long code);

}  // namespace corvane::shell::cocoa
