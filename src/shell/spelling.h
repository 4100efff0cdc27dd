#pragma once
// The languages spell checking uses: the user's locale, as the system lists it.

#include <string>
#include <vector>

namespace corvane::shell {

// From the locale names the system gives, most preferred first ("de_DE.UTF-8", "de_DE",
// "de.UTF-8", "de", "C"), the language tags a spell checker takes ("de_DE", "de"): without
// encoding or modifier, without the C and POSIX locales, each once, in order.
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names);

}  // namespace corvane::shell
