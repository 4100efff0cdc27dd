/*
 * Parses version texts strictly, prints them back and orders them. Parsing cuts the text from the
 * right: build metadata first, then the pre-release, then the three core numbers, and every error
 * quotes the whole original text. Ordering works on the parsed parts, with one identifier-list
 * comparison serving both pre-release and build metadata. Parsing does not drop a leading "v", so
 * text that may carry one goes through strip_v first.
 */
#include "services/updater/version.h"

#include <algorithm>
#include <charconv>

namespace corvane::updater {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

Result<uint64_t> parse_number(std::string_view text, std::string_view what, std::string_view whole) {
  if (!is_digits(text))
    return fail("invalid version `" + std::string(whole) + "`: the " + std::string(what) +
                " number must be digits");
  if (text.size() > 1 && text.front() == '0')
    return fail("invalid version `" + std::string(whole) + "`: the " + std::string(what) +
                " number has a leading zero");
  uint64_t value = 0;
  // Only digits reach this point, so the one failure left is overflow: 18446744073709551616 is
  // refused instead of wrapping to 0.
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
    return fail("invalid version `" + std::string(whole) + "`: the " + std::string(what) +
                " number is too large");
  return value;
}

// Yields at least one part and keeps empty ones, so "1..2" gives "1", "" and "2" and the callers
// can reject the gap. The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release,
                                                   std::string_view whole) {
  std::vector<std::string> identifiers;
  for (std::string_view part : split(text, '.')) {
    if (!is_identifier(part))
      return fail("invalid version `" + std::string(whole) + "`: empty or invalid " +
                  (pre_release ? "pre-release" : "build metadata") + " identifier");
    // A leading zero is refused only in all-digit pre-release identifiers: "beta.01" fails, while
    // "0a" and the build metadata "007" pass.
    if (pre_release && part.size() > 1 && part.front() == '0' && is_digits(part))
      return fail("invalid version `" + std::string(whole) +
                  "`: numeric pre-release identifier has a leading zero");
    identifiers.emplace_back(part);
  }
  return identifiers;
}

// Numeric identifiers compare as numbers and sort below alphanumeric ones.
int compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a), b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // Compared as text so that numbers too long for 64 bits still order correctly. Without leading
    // zeros the longer one is larger, so "9" sorts below "10"; equal lengths compare digit by
    // digit.
    std::string_view x = a, y = b;
    while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
    while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (int c = compare_identifier(a[i], b[i])) return c;
  // When one list is a prefix of the other, the shorter sorts first: "beta" comes before "beta.1".
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

std::string_view strip_v(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return text;
}

Result<Version> Version::parse(std::string_view text) {
  std::string_view rest = text;
  Version version;
  // Build metadata must come off first because it may contain "-": in "1.0.0+a-b" the dash would
  // otherwise start a pre-release.
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), false, text);
    if (!build) return fail(build.error());
    version.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  // Only the first dash separates; in "1.0.0-rc-1" the single identifier is "rc-1".
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), true, text);
    if (!pre) return fail(pre.error());
    version.pre_release = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3)
    return fail("invalid version `" + std::string(text) + "`: expected major.minor.patch");
  auto major = parse_number(core[0], "major", text);
  if (!major) return fail(major.error());
  auto minor = parse_number(core[1], "minor", text);
  if (!minor) return fail(minor.error());
  auto patch = parse_number(core[2], "patch", text);
  if (!patch) return fail(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string Version::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (size_t i = 0; i < pre_release.size(); ++i) text += (i ? "." : "-") + pre_release[i];
  for (size_t i = 0; i < build.size(); ++i) text += (i ? "." : "+") + build[i];
  return text;
}

int compare_precedence(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A pre-release sorts below the release itself.
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  return compare_lists(a.pre_release, b.pre_release);
}

int compare_for_update(const Version& a, const Version& b) {
  if (int c = compare_precedence(a, b)) return c;
  // The result can be 0 for versions that operator== tells apart: builds "7" and "007" compare
  // equal as numbers here.
  return compare_lists(a.build, b.build);
}

}  // namespace corvane::updater
