#pragma once
// ASCII text helpers for protocol text (header names, schemes, tokens): case folds only
// A-Z, whatever the locale, and never touches bytes above 0x7F.

#include <string>
#include <string_view>

namespace corvane::ascii {

// The blanks that surround values in HTTP: space, tab, CR and LF.
inline constexpr std::string_view kHttpWhitespace = " \t\r\n";

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

// Whether `a` and `b` are the same text when A-Z count as a-z.
constexpr bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// `text` without the characters of `blanks` at either end (space and tab by default).
constexpr std::string_view trim(std::string_view text, std::string_view blanks = " \t") {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace corvane::ascii
