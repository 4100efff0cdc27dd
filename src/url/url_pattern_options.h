#pragma once
// Options that shape how one component's pattern is parsed and compiled.

#include <string>

namespace corvane::url::pattern {

struct Options {
  std::string delimiter;  // one code point ("/" for paths, "." for hostnames) or empty
  std::string prefix;     // code point that starts an optional segment ("/" for paths)
  bool ignore_case = false;

  static Options defaults() { return {}; }
  static Options hostname() { return {".", "", false}; }
  static Options pathname() { return {"/", "/", false}; }
};

}  // namespace corvane::url::pattern
