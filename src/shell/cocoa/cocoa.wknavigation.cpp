/*
 * Reads the objects WebKit passes to its navigation and UI delegates, by sending each an
 * Objective-C message and turning the answer into a C++ value. The functions keep no state and do
 * not retain the objects they return.
 */
#include "shell/cocoa/cocoa.wknavigation.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

namespace {

// A nil NSNumber means the page gave no value, which keeps a requested 0 apart from no request.
std::optional<double> number(id features, SEL name) {
  id value = msg(features, name);
  if (value == nullptr) return std::nullopt;
  return NSNumber_double(value, 0);
}

}  // namespace

std::string WKNavigationAction_url(id action) {
  return NSURL_absolute_string(NSURLRequest_url(msg(action, "request"_sel)));
}

id WKNavigationAction_target_frame(id action) { return msg(action, "targetFrame"_sel); }

// The selector is checked first, since sending it to a system without it would raise an exception.
bool WKNavigationAction_should_perform_download(id action) {
  return responds_to(action, "shouldPerformDownload"_sel) &&
         msg<BOOL>(action, "shouldPerformDownload"_sel) != NO;
}

id WKNavigationResponse_response(id response) { return msg(response, "response"_sel); }

bool WKNavigationResponse_can_show_mime_type(id response) {
  return msg<BOOL>(response, "canShowMIMEType"_sel) != NO;
}

bool WKNavigationResponse_is_for_main_frame(id response) {
  return msg<BOOL>(response, "isForMainFrame"_sel) != NO;
}

std::string WKFrameInfo_origin_host(id frame) {
  id origin = frame != nullptr ? msg(frame, "securityOrigin"_sel) : nullptr;
  return origin != nullptr ? NSString_to_std(msg(origin, "host"_sel)) : std::string();
}

bool WKOpenPanelParameters_allows_multiple(id parameters) {
  return msg<BOOL>(parameters, "allowsMultipleSelection"_sel) != NO;
}

bool WKOpenPanelParameters_allows_directories(id parameters) {
  return msg<BOOL>(parameters, "allowsDirectories"_sel) != NO;
}

// The order must match the fields of RequestedGeometry. Nil features leave all four absent.
RequestedGeometry WKWindowFeatures_geometry(id features) {
  if (features == nullptr) return {};
  return {number(features, "x"_sel), number(features, "y"_sel), number(features, "width"_sel),
          number(features, "height"_sel)};
}

}  // namespace corvane::shell::cocoa
