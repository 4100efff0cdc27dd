#pragma once
// Loads a web-platform-tests JSON data file. Some cases hold lone UTF-16 surrogates,
// which JSON allows but UTF-8 cannot carry; they become U+FFFD, exactly what a URL
// parser's input conversion does to them, so the expectations still hold.

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace corvane::url::testing {

inline bool is_surrogate_escape(const std::string& text, size_t i, unsigned low, unsigned high) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
  const unsigned value = std::stoul(text.substr(i + 2, 4), nullptr, 16);
  return value >= low && value <= high;
}

inline std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] != 'u') {
      out += text.substr(i, 2);
      ++i;
      continue;
    }
    if (is_surrogate_escape(text, i, 0xD800, 0xDBFF) && is_surrogate_escape(text, i + 6, 0xDC00, 0xDFFF)) {
      out += text.substr(i, 12);
      i += 11;
    } else if (is_surrogate_escape(text, i, 0xD800, 0xDFFF)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out += text.substr(i, 6);
      i += 5;
    }
  }
  return out;
}

inline nlohmann::json load_wpt_json(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::stringstream content;
  content << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(content.str()));
}

}  // namespace corvane::url::testing
