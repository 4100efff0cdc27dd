#pragma once
// Parsing helpers for the policy tables: rows name URLs as text.

#include <optional>
#include <stdexcept>
#include <string>

#include "url/url.h"

namespace corvane::testing {

inline url::Url parse_url(const std::string& text) {
  auto parsed = url::Url::parse(text);
  if (!parsed) throw std::invalid_argument("test URL does not parse: " + text);
  return *parsed;
}

// "" stands for an absent app_url.
inline std::optional<url::Url> app(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return parse_url(text);
}

inline constexpr const char* kApp = "https://app.corvane.com/";

}  // namespace corvane::testing
