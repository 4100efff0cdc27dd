/*
 * Sorts a load error by its domain first and then by its code, since a number has meaning only
 * within its domain. URL loading codes go through url_error_reason, WebKit's codes 100 to 103
 * count as Cancelled, and whatever is left is Other.
 */
#include "shell/cocoa/cocoa.load_errors.h"

namespace corvane::shell::cocoa {

namespace {

LoadFailureReason url_error_reason(long code) {
  using namespace url_error;
  // The codes are negative, so the range runs downwards: -1202 lies between -1200 and -1206 and is
  // Tls, while -1207 goes on to the switch and ends as Other.
  if (code <= kSecureConnectionFailed && code >= kClientCertificateRequired) return LoadFailureReason::Tls;
  switch (code) {
    case kCancelled:
      return LoadFailureReason::Cancelled;
    case kNotConnectedToInternet:
      return LoadFailureReason::Offline;
    case kCannotFindHost:
    case kDNSLookupFailed:
      return LoadFailureReason::HostNotFound;
    case kCannotConnectToHost:
      return LoadFailureReason::ConnectionRefused;
    case kTimedOut:
      return LoadFailureReason::TimedOut;
    // A connection that broke, or that the system would not make on this network.
    case kNetworkConnectionLost:
    case kInternationalRoamingOff:
    case kCallIsActive:
    case kDataNotAllowed:
      return LoadFailureReason::ConnectionFailed;
    default:
      return LoadFailureReason::Other;
  }
}

}  // namespace

LoadFailureReason url_load_failure_reason(std::string_view domain, long code) {
  if (domain == kURLErrorDomain) return url_error_reason(code);
  if (domain == kWebKitErrorDomain && code >= webkit_error::kCannotShowMIMEType &&
      code <= webkit_error::kCannotUseRestrictedPort) {
    return LoadFailureReason::Cancelled;
  }
  return LoadFailureReason::Other;
}

}  // namespace corvane::shell::cocoa
