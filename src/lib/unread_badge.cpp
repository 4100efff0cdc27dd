#include "lib/unread_badge.h"

#include <nlohmann/json.hpp>

#include "lib/host_classification.h"
#include "lib/navigation_policy.h"
#include "lib/page_scripts.h"

namespace corvane {

std::optional<shell::AppBadge> read_badge_message(std::string_view body) {
  const nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_null()) return shell::AppBadge{shell::AppBadge::Kind::Dot, 0};
  if (!value.is_number_unsigned()) return std::nullopt;
  const uint64_t count = value.get<uint64_t>();
  if (count == 0) return shell::AppBadge{};
  return shell::AppBadge{shell::AppBadge::Kind::Count, count};
}

void UnreadBadge::show(shell::App& app, const shell::AppBadge& badge) {
  if (badge == shown_) return;
  shown_ = badge;
  app.set_badge(badge);
}

void UnreadBadge::clear(shell::App& app) { show(app, shell::AppBadge{}); }

void UnreadBadge::page_committed(shell::App& app, std::string_view url,
                                 const std::optional<url::Url>& app_url) {
  const Result<url::Url> page = url::Url::parse(url);
  if (!page || !is_on_app_hosts(*page, app_url)) clear(app);
}

void attach_unread_badge(shell::App& app, shell::WindowSpec& window_spec, const url::Url& app_url) {
  std::shared_ptr<UnreadBadge> badge = app.manage(std::make_shared<UnreadBadge>());
  window_spec.init_scripts.push_back({build_badge_script(app_url), true});
  shell::App* owner = &app;
  window_spec.page_channels[std::string(BADGE_CHANNEL)] =
      [owner, badge, app_url](shell::Webview&, const shell::PageMessage& message) {
        if (!accepts_page_message(message, app_url)) return;
        if (const std::optional<shell::AppBadge> asked = read_badge_message(message.body))
          badge->show(*owner, *asked);
      };
  window_spec.on_load_committed = [owner, badge, app_url,
                                   previous = std::move(window_spec.on_load_committed)](
                                      shell::Webview& webview, const std::string& url) {
    badge->page_committed(*owner, url, app_url);
    if (previous) previous(webview, url);
  };
}

void clear_unread_badge(shell::App& app) {
  if (const std::shared_ptr<UnreadBadge> badge = app.state<UnreadBadge>()) badge->clear(app);
}

}  // namespace corvane
