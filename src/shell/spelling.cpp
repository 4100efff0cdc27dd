/*
 * Cuts each locale name at its first "." or "@" and keeps new results: "de_DE.UTF-8" and
 * "de_DE@euro" give one "de_DE".
 */
#include "shell/spelling.h"

#include <algorithm>

namespace corvane::shell {

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> languages;
  for (const auto& name : locale_names) {
    const std::string language = name.substr(0, name.find_first_of(".@"));
    // Tested after the cut, so "C.UTF-8" goes too.
    if (language.empty() || language == "C" || language == "POSIX") continue;
    if (std::find(languages.begin(), languages.end(), language) == languages.end())
      languages.push_back(language);
  }
  return languages;
}

}  // namespace corvane::shell
