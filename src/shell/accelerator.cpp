/*
 * Reads a "+"-joined shortcut into modifier flags and a key, and writes that form out in GTK's
 * notation. parse_accelerator takes modifiers off the front until no separator is left and hands
 * the last token to parse_key, which already yields GTK's key names, so gtk_accelerator_string
 * only appends the key. Letter case is ignored, but spaces are not trimmed.
 */
#include "shell/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "base/ascii.h"

namespace corvane::shell {

namespace {

using ascii::lower;

// Named keys, in lower case, with the key name GTK knows them by.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kNamedKeys = {{
    {"enter", "Return"},        {"return", "Return"}, {"escape", "Escape"},
    {"esc", "Escape"},          {"tab", "Tab"},       {"space", "space"},
    {"backspace", "BackSpace"}, {"delete", "Delete"}, {"insert", "Insert"},
    {"home", "Home"},           {"end", "End"},       {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},  {"up", "Up"},         {"down", "Down"},
    {"left", "Left"},           {"right", "Right"},   {"plus", "plus"},
    {"minus", "minus"},         {"equal", "equal"},   {"comma", "comma"},
    {"period", "period"},
}};

Result<std::string> parse_key(std::string_view token) {
  if (token.size() == 1) {
    const unsigned char c = token[0];
    if (std::isalnum(c)) return std::string(1, ascii::lower(static_cast<char>(c)));
    switch (c) {
      case '+':
        return std::string("plus");
      case '-':
        return std::string("minus");
      case '=':
        return std::string("equal");
      case ',':
        return std::string("comma");
      case '.':
        return std::string("period");
      default:
        break;
    }
  }
  const std::string name = lower(token);
  if (name.size() >= 2 && name[0] == 'f' && std::all_of(name.begin() + 1, name.end(), ::isdigit)) {
    // At most three digits reach stoi, so a long run of them cannot overflow it, and the length
    // test then rejects more than two. "F05" becomes "F5", while "f0" and "f25" fall through to
    // the table and fail as unknown.
    const int n = std::stoi(name.substr(1, 3));
    if (name.size() <= 3 && n >= 1 && n <= 24) return "F" + std::to_string(n);
  }
  for (const auto& [key, gtk] : kNamedKeys) {
    if (name == key) return std::string(gtk);
  }
  return fail("unknown key `" + std::string(token) + "` in accelerator");
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator out;
  std::string_view rest = text;
  while (true) {
    const size_t plus = rest.find('+', 1);  // a leading "+" is the plus key itself
    const std::string_view token = rest.substr(0, plus);
    // The last token is the key. "Ctrl++" leaves "+", where the search from index 1 finds nothing,
    // so the key is plus; "Ctrl+" leaves an empty token and fails.
    if (plus == std::string_view::npos) {
      if (token.empty()) return fail("accelerator `" + std::string(text) + "` has no key");
      auto key = parse_key(token);
      if (!key) return fail(key.error());
      out.key = *key;
      return out;
    }
    const std::string modifier = lower(token);
    if (modifier == "cmdorctrl" || modifier == "commandorcontrol" || modifier == "cmdorcontrol" ||
        modifier == "commandorctrl") {
      out.primary = true;
    } else if (modifier == "ctrl" || modifier == "control") {
      out.control = true;
    } else if (modifier == "shift") {
      out.shift = true;
    } else if (modifier == "alt" || modifier == "option") {
      out.alt = true;
    } else if (modifier == "cmd" || modifier == "command" || modifier == "super" || modifier == "meta") {
      out.super = true;
    } else {
      return fail("unknown modifier `" + std::string(token) + "` in accelerator");
    }
    // The token has at least one character, so each pass shortens `rest` by two or more and the
    // loop ends.
    rest = rest.substr(plus + 1);
  }
}

// The modifier order is fixed here, so "Shift+CmdOrCtrl+H" and "CmdOrCtrl+Shift+H" both give
// "<Primary><Shift>h".
std::string gtk_accelerator_string(const Accelerator& a) {
  std::string out;
  if (a.primary) out += "<Primary>";
  if (a.control) out += "<Control>";
  if (a.shift) out += "<Shift>";
  if (a.alt) out += "<Alt>";
  if (a.super) out += "<Super>";
  return out + a.key;
}

}  // namespace corvane::shell
