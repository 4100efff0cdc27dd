#include "shell/cocoa/cocoa.wknavigation.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

namespace {

std::optional<double> number(id features, const char* name) {
  id value = msg(features, name);
  if (value == nullptr) return std::nullopt;
  return NSNumber_double(value, 0);
}

}  // namespace

std::string WKNavigationAction_url(id action) {
  return NSURL_absolute_string(NSURLRequest_url(msg(action, "request")));
}

id WKNavigationAction_target_frame(id action) { return msg(action, "targetFrame"); }

RequestedGeometry WKWindowFeatures_geometry(id features) {
  if (features == nullptr) return {};
  return {number(features, "x"), number(features, "y"), number(features, "width"),
          number(features, "height")};
}

}  // namespace corvane::shell::cocoa
