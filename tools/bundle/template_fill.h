#pragma once
// Filling a bundle file template: every "@NAME@" (capital letters, digits, underscores) is
// replaced by the named value, written the way the file's format needs it, so that a
// value can never change the structure of the file it lands in.

#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace corvane::bundle {

enum class TemplateFormat {
  Xml,           // property lists, entitlements, AppStream metainfo: XML character escapes
  DesktopEntry,  // desktop entries: the string escapes of the desktop entry format
  Shell,         // POSIX shell scripts: each value one single-quoted word
};

struct TemplateValue {
  std::string text;
  // Already in the target format (a generated XML fragment); inserted as it is.
  bool verbatim = false;
};

using TemplateValues = std::map<std::string, TemplateValue, std::less<>>;

// The format of an output file, from its name: .plist, .entitlements, .xml → Xml;
// .desktop → DesktopEntry; .sh → Shell.
Result<TemplateFormat> format_for(std::string_view file_name);

// The template with its placeholders replaced. A placeholder without a value fails, naming
// it, so that a misspelt name never reaches a shipped file.
Result<std::string> fill_template(std::string_view text, const TemplateValues& values, TemplateFormat format);

}  // namespace corvane::bundle
