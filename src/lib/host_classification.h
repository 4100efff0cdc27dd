#pragma once
// Which URLs belong to the hosted app, which to the services its flows pass through
// (sign-in, payment, backend), and which to the outside world. Pure functions of a URL,
// app_url and the fixed tables below; every web content policy decides from these.
//
// Host comparisons are exact comparisons of host names from parsed URLs (the parser has
// already lower-cased them); ports play no part.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace corvane {

// Identity-provider pages: a request to open one becomes a sign-in popup.
inline constexpr std::array<std::string_view, 3> SIGN_IN_HOSTS = {
    "accounts.google.com", "accounts.youtube.com", "appleid.apple.com"};
// Pages a Google sign-in passes through; allowed only inside sign-in popups.
inline constexpr std::array<std::string_view, 3> SIGN_IN_ASSET_HOSTS = {"www.google.com", "www.gstatic.com",
                                                                        "ssl.gstatic.com"};
// Payment and membership pages that belong to the app.
inline constexpr std::array<std::string_view, 3> PAYMENT_HOSTS = {"whop.com", "checkout.stripe.com",
                                                                  "hooks.stripe.com"};

// Every subdomain of the hosted backend's project domain (not the domain itself).
inline constexpr std::string_view BACKEND_PROJECT_SUFFIX = ".supabase.co";
// Every subdomain of the payments platform; its apex is in PAYMENT_HOSTS.
inline constexpr std::string_view PAYMENT_PLATFORM_SUFFIX = ".whop.com";

bool is_sign_in_host(std::string_view host);
bool is_sign_in_asset_host(std::string_view host);
bool is_payment_host(std::string_view host);
bool is_backend_project_host(std::string_view host);
bool is_payment_platform_subdomain(std::string_view host);

// The app's own host: the host name of app_url, without port; "" without one.
std::string app_host(const std::optional<url::Url>& app_url);

// For an app host "app.R" where R holds a dot: [R, "www." + R]. Empty otherwise.
std::vector<std::string> related_app_hosts(const std::optional<url::Url>& app_url);

// Whether the URL belongs to the app: about/blob/data always; the shell's local schemes
// only without app_url; https on the app host, a sign-in host, a backend project host, a
// payment host or platform subdomain, or a related app host. Nothing else.
bool is_internal_url(const url::Url& url, const std::optional<url::Url>& app_url);

// An https page on the app host itself.
bool is_app_page(const url::Url& url, const std::optional<url::Url>& app_url);

// An https page on the app's hosts: the app host or a related app host.
bool is_on_app_hosts(const url::Url& url, const std::optional<url::Url>& app_url);

}  // namespace corvane
