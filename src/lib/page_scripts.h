#pragma once
// The scripts the shell injects into the pages it shows, as initialization scripts of the
// top-level frame. A popup shares the main window's script store, so each script checks
// where it runs before it acts.

#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace corvane {

// Where a popup's window.close() navigates; the popup's navigation policy closes the popup
// when it sees this host. The reserved ".invalid" domain never resolves.
inline constexpr std::string_view POPUP_CLOSE_URL = "https://close-popup.corvane.invalid/";
inline constexpr std::string_view POPUP_CLOSE_HOST = "close-popup.corvane.invalid";

// In a top-level frame with an opener, replaces window.close() with a navigation to
// POPUP_CLOSE_URL. Does nothing elsewhere (the main window has no opener).
extern const std::string POPUP_SCRIPT;

// The hosts the link-capture script treats as the app's own and as inside.
struct LinkCaptureHosts {
  // The app host, its related hosts, then PAYMENT_HOSTS: where the script is active.
  std::vector<std::string> own;
  // `own`, then SIGN_IN_HOSTS: links to these stay in the main window.
  std::vector<std::string> inside;
};
LinkCaptureHosts link_capture_hosts(const url::Url& app_url);

// The main window's link-capture script: on the app's own pages, a plain left click on a
// mailto link or an https link leading outside becomes window.open(url, "_blank"), which
// the new-window policy hands to the system.
std::string build_link_capture_script(const LinkCaptureHosts& hosts);

// The page channels the app pages' scripts post to (see shell/page_channels.h).
inline constexpr std::string_view BADGE_CHANNEL = "corvaneBadge";
inline constexpr std::string_view NOTIFICATION_CHANNEL = "corvaneNotifications";
// The page-side name of the functions the shell calls with the answers to the
// notification script's messages.
inline constexpr std::string_view NOTIFICATION_RECEIVER = "__corvaneNotifications";

// On the app host's pages: navigator.setAppBadge(n) and clearAppBadge(), posting to
// BADGE_CHANNEL the JSON of a whole number (0 clears) or null (setAppBadge() alone: a dot).
// A value that is not a number from 0 to 2^53 - 1 rejects with a TypeError and posts
// nothing.
std::string build_badge_script(const url::Url& app_url);

// For every frame. Where the engine has the Notification API, frames off the app host see
// Notification.permission "denied" from the start (the engine denies their requests). On
// the app host's top-level pages of an engine without it: window.Notification over
// NOTIFICATION_CHANNEL. The page posts {"op":"state"} once, {"op":"request"} for
// requestPermission(), {"op":"show",id,title,body,tag} and {"op":"close",id}; the shell
// answers through NOTIFICATION_RECEIVER: permission(state), click(id).
std::string build_notification_script(const url::Url& app_url);

}  // namespace corvane
