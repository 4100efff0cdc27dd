#pragma once
// What WebKit's navigation and UI delegates are handed: WKNavigationAction,
// WKNavigationResponse, WKFrameInfo, WKWindowFeatures, WKOpenPanelParameters, and the values
// their decision handlers take.

#include <optional>
#include <string>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// WKNavigationActionPolicy
inline constexpr NSInteger kNavigationCancel = 0;
inline constexpr NSInteger kNavigationAllow = 1;
// From macOS 11.3 on: the navigation becomes a WKDownload.
inline constexpr NSInteger kNavigationDownload = 2;

// WKNavigationResponsePolicy
inline constexpr NSInteger kResponseCancel = 0;
inline constexpr NSInteger kResponseAllow = 1;
// From macOS 11.3 on: the response becomes a WKDownload.
inline constexpr NSInteger kResponseDownload = 2;

// WKPermissionDecision
inline constexpr NSInteger kPermissionPrompt = 0;
inline constexpr NSInteger kPermissionGrant = 1;
inline constexpr NSInteger kPermissionDeny = 2;

// WKMediaCaptureType
inline constexpr NSInteger kMediaCaptureCamera = 0;
inline constexpr NSInteger kMediaCaptureMicrophone = 1;
inline constexpr NSInteger kMediaCaptureCameraAndMicrophone = 2;

std::string WKNavigationAction_url(id action);
// Nil for a navigation that opens a new window (target="_blank").
id WKNavigationAction_target_frame(id action);
// A link with the download attribute (blob: and data: links included) asks to save what it
// points to. Always false before macOS 11.3, which cannot tell.
bool WKNavigationAction_should_perform_download(id action);

// The NSURLResponse the decision is about.
id WKNavigationResponse_response(id response);
bool WKNavigationResponse_can_show_mime_type(id response);
bool WKNavigationResponse_is_for_main_frame(id response);

// The host of the frame's origin as WebKit reports it; empty for an origin without one.
std::string WKFrameInfo_origin_host(id frame);

bool WKOpenPanelParameters_allows_multiple(id parameters);
bool WKOpenPanelParameters_allows_directories(id parameters);

// The geometry window.open asked for, in points with the origin at the top left of the
// screen; each value is absent when the page did not give it.
struct RequestedGeometry {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> width;
  std::optional<double> height;
};
RequestedGeometry WKWindowFeatures_geometry(id features);

}  // namespace corvane::shell::cocoa
