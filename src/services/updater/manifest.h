#pragma once
// The update manifest the feed answers with, in its static form (a map of platform
// entries) or its dynamic form (one package at the top level).

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "services/updater/version.h"
#include "url/url.h"

namespace corvane::updater {

struct PackageEntry {
  url::Url url;
  std::string signature;
};

struct Manifest {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // Static form: present. Dynamic form: absent, and `package` holds the one package.
  std::optional<std::map<std::string, PackageEntry>> platforms;
  std::optional<PackageEntry> package;

  static Result<Manifest> parse(const nlohmann::json& document);
};

// Checks an RFC 3339 date-time ("2024-05-01T12:30:00Z", "...+02:00", fractions allowed).
Status check_rfc3339(std::string_view text);

}  // namespace corvane::updater
