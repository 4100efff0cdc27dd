/*
 * Looks up parts of an AppConfig; returned pointers refer into its own containers, so they last
 * only while it lives unchanged, and a miss gives null.
 */
#include "config/app_config.h"

namespace corvane {

const WindowSettings* AppConfig::find_window(std::string_view label) const {
  for (const auto& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

const nlohmann::json* AppConfig::plugin(std::string_view key) const {
  auto it = plugins.find(std::string(key));
  return it == plugins.end() ? nullptr : &it->second;
}

std::optional<std::string> AppConfig::first_run_candidate() const {
  const nlohmann::json* entry = plugin("desktop-web");
  // An entry of another JSON type counts as absent.
  if (entry == nullptr || !entry->is_object()) return std::nullopt;
  auto it = entry->find("firstRun");
  if (it == entry->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace corvane
