/*
 * Replaces placeholders in a template in one pass from left to right, escaping each value for the
 * output format. The caller gets that format from the output's file name through format_for and
 * passes it to fill_template. Inserted values are not scanned again, so a value containing
 * "@NAME@" stays as it is.
 */
#include "bundle/template_fill.h"

#include "base/markup.h"
#include "services/updater/install.h"

namespace corvane::bundle {
namespace {

bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Backslashes are doubled in the same pass that writes the other escapes, so a backslash already
// in the value cannot merge with the letter after it into an escape.
std::string desktop_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string written(const TemplateValue& value, TemplateFormat format) {
  if (value.verbatim) return value.text;
  switch (format) {
    case TemplateFormat::Xml:
      return markup_escaped(value.text);
    case TemplateFormat::DesktopEntry:
      return desktop_escaped(value.text);
    case TemplateFormat::Shell:
      return updater::shell_quote(value.text);
  }
  return value.text;
}

}  // namespace

// Only the ending counts, and case matters: "Info.plist" is Xml, "Info.PLIST" is refused.
Result<TemplateFormat> format_for(std::string_view file_name) {
  const auto ends_with = [&](std::string_view suffix) { return file_name.ends_with(suffix); };
  if (ends_with(".plist") || ends_with(".entitlements") || ends_with(".xml")) return TemplateFormat::Xml;
  if (ends_with(".desktop")) return TemplateFormat::DesktopEntry;
  if (ends_with(".sh")) return TemplateFormat::Shell;
  return fail("no template format for " + std::string(file_name) +
              " (known: .plist, .entitlements, .xml, .desktop, .sh)");
}

Result<std::string> fill_template(std::string_view text, const TemplateValues& values,
                                  TemplateFormat format) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('@', pos);
    if (open == std::string_view::npos) break;
    size_t end = open + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    // A placeholder needs at least one name character, a capital letter first and a closing '@'.
    // "@1X@" and "user@host" therefore stay ordinary text.
    const bool placeholder = end > open + 1 && end < text.size() && text[end] == '@' &&
                             text[open + 1] >= 'A' && text[open + 1] <= 'Z';
    if (!placeholder) {
      // Copies up to and including this '@' but resumes right after it, since a later '@' may open
      // a real placeholder: in "x@y@NAME@" the first is plain text and the second starts NAME.
      out.append(text.substr(pos, open + 1 - pos));
      pos = open + 1;
      continue;
    }
    const std::string_view name = text.substr(open + 1, end - open - 1);
    const auto value = values.find(name);
    if (value == values.end())
      return fail("the template names @" + std::string(name) + "@, which has no value");
    out.append(text.substr(pos, open - pos));
    out += written(value->second, format);
    // Continues behind the closing '@'. For "v@VERSION@." open is 1 and end is 9, so the name has
    // 7 characters and scanning resumes at 10, the full stop.
    pos = end + 1;
  }
  // Adds the text after the last '@' handled, or the whole template if it has none.
  out.append(text.substr(pos));
  return out;
}

}  // namespace corvane::bundle
