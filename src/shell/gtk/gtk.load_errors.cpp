#include "shell/gtk/gtk.load_errors.h"

namespace corvane::shell::gtk {

namespace {

LoadFailureReason io_error_reason(int code) {
  using namespace io_error;
  switch (code) {
    case kCancelled:
      return LoadFailureReason::Cancelled;
    case kNetworkUnreachable:
      return LoadFailureReason::Offline;
    case kConnectionRefused:
      return LoadFailureReason::ConnectionRefused;
    case kTimedOut:
      return LoadFailureReason::TimedOut;
    case kHostNotFound:
      return LoadFailureReason::HostNotFound;
    case kHostUnreachable:
    case kConnectionClosed:
    case kPartialInput:  // the connection ended before an answer
    case kNotConnected:
    case kProxyFailed:
    case kProxyAuthFailed:
    case kProxyNeedAuth:
    case kProxyNotAllowed:
      return LoadFailureReason::ConnectionFailed;
    default:
      return LoadFailureReason::Other;
  }
}

LoadFailureReason network_error_reason(int code) {
  switch (code) {
    case network_error::kCancelled:
      return LoadFailureReason::Cancelled;
    case network_error::kTransport:
      return LoadFailureReason::ConnectionFailed;
    default:
      return LoadFailureReason::Other;
  }
}

}  // namespace

LoadFailureReason load_failure_reason(std::string_view domain, int code) {
  if (domain == kIOErrorDomain) return io_error_reason(code);
  if (domain == kResolverErrorDomain) return LoadFailureReason::HostNotFound;
  if (domain == kTlsErrorDomain) return LoadFailureReason::Tls;
  if (domain == kPolicyErrorDomain) return LoadFailureReason::Cancelled;
  if (domain == kNetworkErrorDomain) return network_error_reason(code);
  return LoadFailureReason::Other;
}

}  // namespace corvane::shell::gtk
