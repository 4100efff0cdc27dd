/*
 * Turns an update manifest in JSON into a Manifest, or fails with a message at the first field
 * that does not fit. Two shapes are accepted: a `platforms` object with a url and signature under
 * each key, or one url and signature at the top level. A non-null `platforms` wins, and the
 * top-level pair is then not read. Signatures are only carried along as text here.
 */
#include "services/updater/manifest.h"

namespace corvane::updater {
namespace {

// Has three outcomes: a failure for a wrong type, an empty optional for an absent or null field,
// and the string. Callers therefore test the Result first and the optional inside it second. An
// empty string counts as present.
Result<std::optional<std::string>> optional_string(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string())
    return fail("invalid type: " + std::string(found->type_name()) + ", expected a string for `" + key + "`");
  return std::optional<std::string>(found->get<std::string>());
}

// Both optionals must hold a value, since they are dereferenced unchecked; the callers reject
// missing fields first.
Result<PackageEntry> package_entry(const std::optional<std::string>& url_text,
                                   const std::optional<std::string>& signature) {
  auto url = url::Url::parse(*url_text);
  if (!url) return fail(url.error());
  return PackageEntry{std::move(*url), *signature};
}

Result<PackageEntry> platform_entry(const nlohmann::json& entry) {
  if (!entry.is_object())
    return fail("invalid type: " + std::string(entry.type_name()) + ", expected a platform entry object");
  auto url = optional_string(entry, "url");
  if (!url) return fail(url.error());
  if (!*url) return fail("missing field `url`");
  auto signature = optional_string(entry, "signature");
  if (!signature) return fail(signature.error());
  if (!*signature) return fail("missing field `signature`");
  return package_entry(*url, *signature);
}

// On failure `value` may be untouched or hold only the leading digits, so it may be read only
// after true.
bool digits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

Status check_rfc3339(std::string_view text) {
  const auto malformed = [&] {
    return fail("`" + std::string(text) +
                "` is not an RFC 3339 date-time (expected a form like 2024-05-01T12:30:00Z)");
  };
  int year, month, day, hour, minute, second;
  // The length test must come before the direct indexing: 19 characters cover
  // `2024-05-01T12:30:00`, with separators at 4, 7, 10, 13 and 16.
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
      !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second))
    return malformed();
  size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return malformed();
  }
  // The offset is mandatory, so a text that ends after the seconds or the fraction is refused.
  if (at >= text.size()) return malformed();
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    int offset_hour, offset_minute;
    // For `+02:00` at 19, the hours are at 20, the colon at 22 and the minutes at 23, which leaves
    // `at` at 25.
    if (!digits(text, at + 1, 2, offset_hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !digits(text, at + 4, 2, offset_minute))
      return malformed();
    if (offset_hour > 23 || offset_minute > 59)
      return fail("`" + std::string(text) + "` has an offset out of range");
    at += 6;
  } else {
    return malformed();
  }
  if (at != text.size()) return malformed();
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month range is tested before it indexes kDays. February is listed with 29 days and the
  // leap test removes the 29th in other years: 2000 has it, 1900 does not. Second 60 admits a leap
  // second.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap) ||
      hour > 23 || minute > 59 || second > 60)
    return fail("`" + std::string(text) + "` has a date or time out of range");
  return {};
}

Result<Manifest> Manifest::parse(const nlohmann::json& document) {
  if (!document.is_object())
    return fail("invalid type: " + std::string(document.type_name()) +
                ", expected an update manifest object");
  Manifest manifest;

  // `name` is consulted only when the `version` key is absent; a null `version` still fails, even
  // beside a usable `name`.
  auto version = optional_string(document, document.contains("version") ? "version" : "name");
  if (!version) return fail(version.error());
  if (!*version) return fail("missing field `version`");
  auto parsed = Version::parse(strip_v(**version));
  if (!parsed) return fail(parsed.error());
  manifest.version = std::move(*parsed);

  auto notes = optional_string(document, "notes");
  if (!notes) return fail(notes.error());
  manifest.notes = std::move(*notes);

  auto pub_date = optional_string(document, "pub_date");
  if (!pub_date) return fail(pub_date.error());
  if (*pub_date) {
    if (Status valid = check_rfc3339(**pub_date); !valid)
      return fail("invalid value for `pub_date`: " + valid.error().message);
    manifest.pub_date = std::move(*pub_date);
  }

  if (auto platforms = document.find("platforms"); platforms != document.end() && !platforms->is_null()) {
    if (!platforms->is_object())
      return fail("invalid type: " + std::string(platforms->type_name()) +
                  ", expected an object for `platforms`");
    manifest.platforms.emplace();
    // One malformed entry fails the whole manifest, whichever platform it is for, while an empty
    // object passes with no entries.
    for (const auto& [key, entry] : platforms->items()) {
      auto parsed_entry = platform_entry(entry);
      if (!parsed_entry) return fail(parsed_entry.error());
      manifest.platforms->emplace(key, std::move(*parsed_entry));
    }
    return manifest;
  }

  auto url = optional_string(document, "url");
  if (!url) return fail(url.error());
  if (!*url) return fail("the `url` field was not set on the updater response");
  auto signature = optional_string(document, "signature");
  if (!signature) return fail(signature.error());
  if (!*signature) return fail("the `signature` field was not set on the updater response");
  auto package = package_entry(*url, *signature);
  if (!package) return fail(package.error());
  manifest.package = std::move(*package);
  return manifest;
}

}  // namespace corvane::updater
