#include "url/url_pattern_regexp_syntax.h"

#include <string>

namespace corvane::url::pattern {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

class SyntaxCheck {
 public:
  explicit SyntaxCheck(std::string_view re) : re_(re) {}

  Status run() {
    while (i_ < re_.size()) {
      const char c = re_[i_];
      if (c == '\\') {
        if (auto status = escape(class_depth_ > 0); !status) return status;
        can_quantify_ = true;
        continue;
      }
      if (class_depth_ > 0) {
        if (c == '[') ++class_depth_;
        if (c == ']' && --class_depth_ == 0) can_quantify_ = true;
        ++i_;
        continue;
      }
      switch (c) {
        case '[':
          class_depth_ = 1;
          ++i_;
          if (at('^')) ++i_;
          break;
        case ']':
          return error("unmatched \"]\"");
        case '}':
          return error("unmatched \"}\"");
        case '(':
          if (auto status = group_opening(); !status) return status;
          can_quantify_ = false;
          break;
        case ')':
          ++i_;
          can_quantify_ = true;
          break;
        case '*':
        case '+':
        case '?':
          ++i_;
          if (auto status = quantifier_end(); !status) return status;
          break;
        case '{':
          if (auto status = braced_quantifier(); !status) return status;
          break;
        case '|':
        case '^':
        case '$':
          ++i_;
          can_quantify_ = false;
          break;
        default:
          ++i_;
          can_quantify_ = true;
      }
    }
    if (class_depth_ > 0) return error("unterminated character class");
    return {};
  }

 private:
  bool at(char c) const { return i_ < re_.size() && re_[i_] == c; }

  tl::unexpected<Error> error(const std::string& what) const {
    return fail("invalid regular expression: " + what);
  }

  // After "*", "+", "?" or "{n,m}": an optional lazy "?", and never a possessive "+".
  Status quantifier_end() {
    if (!can_quantify_) return error("nothing to repeat");
    if (at('?')) ++i_;
    if (at('+')) return error("nothing to repeat");
    can_quantify_ = false;
    return {};
  }

  Status braced_quantifier() {
    size_t j = i_ + 1;
    const size_t digits_start = j;
    while (j < re_.size() && is_digit(re_[j])) ++j;
    bool valid = j > digits_start;
    if (valid && j < re_.size() && re_[j] == ',') {
      ++j;
      while (j < re_.size() && is_digit(re_[j])) ++j;
    }
    valid = valid && j < re_.size() && re_[j] == '}';
    if (!valid) return error("lone \"{\"");
    i_ = j + 1;
    return quantifier_end();
  }

  Status group_opening() {
    ++i_;
    if (!at('?')) return {};
    ++i_;
    if (at(':') || at('=') || at('!')) {
      ++i_;
      return {};
    }
    if (at('<')) {
      ++i_;
      if (at('=') || at('!')) {
        ++i_;
        return {};
      }
      const size_t start = i_;
      while (i_ < re_.size() && (is_letter(re_[i_]) || is_digit(re_[i_]) || re_[i_] == '_' ||
                                 re_[i_] == '$')) {
        ++i_;
      }
      if (i_ > start && !is_digit(re_[start]) && at('>')) {
        ++i_;
        return {};
      }
    }
    return error("unsupported group syntax");
  }

  Status escape(bool in_class) {
    if (i_ + 1 >= re_.size()) return error("\"\\\" at end of pattern");
    const char e = re_[i_ + 1];
    i_ += 2;
    if (std::string_view("dDsSwWfnrtv^$\\.*+?()[]{}|/").find(e) != std::string_view::npos) {
      return {};
    }
    if (e == 'b' || e == 'B') return {};
    if (e == '-' && in_class) return {};
    if (is_digit(e)) {
      while (i_ < re_.size() && is_digit(re_[i_])) ++i_;
      return {};
    }
    if (e == 'c' && i_ < re_.size() && is_letter(re_[i_])) {
      ++i_;
      return {};
    }
    if (e == 'x' && i_ + 1 < re_.size() && is_hex(re_[i_]) && is_hex(re_[i_ + 1])) {
      i_ += 2;
      return {};
    }
    if (e == 'u') {
      if (at('{')) {
        const size_t close = re_.find('}', i_);
        if (close != std::string_view::npos && close > i_ + 1) {
          i_ = close + 1;
          return {};
        }
      } else if (i_ + 3 < re_.size() && is_hex(re_[i_]) && is_hex(re_[i_ + 1]) &&
                 is_hex(re_[i_ + 2]) && is_hex(re_[i_ + 3])) {
        i_ += 4;
        return {};
      }
      return error("invalid unicode escape");
    }
    if ((e == 'p' || e == 'P') && at('{')) {
      const size_t close = re_.find('}', i_);
      if (close == std::string_view::npos) return error("invalid property escape");
      i_ = close + 1;
      return {};
    }
    if (e == 'k' && at('<')) {
      const size_t close = re_.find('>', i_);
      if (close == std::string_view::npos) return error("invalid named reference");
      i_ = close + 1;
      return {};
    }
    return error(std::string("invalid escape \"\\") + e + "\"");
  }

  std::string_view re_;
  size_t i_ = 0;
  int class_depth_ = 0;
  bool can_quantify_ = false;
};

}  // namespace

Status check_ecmascript_regexp_syntax(std::string_view regexp) {
  return SyntaxCheck(regexp).run();
}

}  // namespace corvane::url::pattern
