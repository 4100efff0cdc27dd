#pragma once
// Window-open requests of the main window's page, and the sign-in popups some of them
// become. Identity providers run their flows in a real popup; the shell keeps it on their
// pages and closes it when the page calls window.close() or the flow lands back on the app.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "lib/navigation_policy.h"
#include "shell/app.h"
#include "url/url.h"

namespace corvane {

inline constexpr std::string_view POPUP_LABEL_PREFIX = "signin-";
inline constexpr std::string_view POPUP_TITLE = "Sign in";
inline constexpr double POPUP_WIDTH = 520;
inline constexpr double POPUP_HEIGHT = 680;

enum class NewWindowRoute {
  SignInPopup,     // exactly about:blank, or https on a sign-in host
  LoadInMain,      // another internal https URL: loaded in the main window, request refused
  OpenExternally,  // other https, and mailto: handed to the system, request refused
  Refuse,          // everything else
};

// An empty URL (a window.open() without one) counts as about:blank.
NewWindowRoute route_new_window(std::string_view url, const std::optional<url::Url>& app_url);

// The main window's new-window policy: applies route_new_window. Failures to build a
// popup, to load into the main window or to open outside are dropped; the page's
// window.open then returns null.
shell::NewWindowResponse decide_new_window(shell::App& app, const std::optional<url::Url>& app_url,
                                           const OpenExternally& open_externally, const std::string& url,
                                           const shell::NewWindowFeatures& features);

// Builds the next popup "signin-<n>" (n from a process-wide counter, taken even when the
// build fails) on the request's engine state, so the engine loads the requested page into
// it and window.opener works. 520x680 at the requested position, if any.
Result<shell::Window*> create_sign_in_popup(shell::App& app, const std::optional<url::Url>& app_url,
                                            const shell::NewWindowFeatures& features);

struct PopupNavigation {
  enum class Kind { Proceed, Cancel, Close } kind;
  // Close only: the app page the main window goes on with.
  std::optional<std::string> main_target;
};

// The close URL's host or an app page closes the popup (the app page then loads in the
// main window); about:blank and https on sign-in, backend project and sign-in asset hosts
// proceed; everything else is cancelled and never opened outside.
PopupNavigation route_popup_navigation(std::string_view url, const std::optional<url::Url>& app_url);

// A popup's navigation policy: applies route_popup_navigation, queueing close_popup on the
// event loop rather than closing inside the engine's callback.
bool allow_popup_navigation(shell::App& app, const std::string& label, const std::optional<url::Url>& app_url,
                            const std::string& url);

// Closes the popup `label` if it still exists, then loads `main_target` in the main window
// if both exist. Failures are ignored.
void close_popup(shell::App& app, const std::string& label, const std::optional<std::string>& main_target);

shell::NewWindowPolicy main_new_window_policy(shell::App& app, std::optional<url::Url> app_url,
                                              OpenExternally open_externally);

}  // namespace corvane
