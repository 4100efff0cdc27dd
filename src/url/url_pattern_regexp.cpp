/*
 * Translates a regular expression in two passes over the same text. SyntaxCheck walks it once and
 * stops at the first construct it does not accept; only then does ClassSetRewriter copy it out,
 * replacing the character classes that need it and leaving the rest unchanged. The order matters,
 * because the rewriter reports no errors and its offsets assume that each class is closed. Classes
 * nest, so operand() and rewrite_class() call each other until the innermost class is reached.
 */
#include "url/url_pattern_regexp.h"

#include <algorithm>
#include <string>
#include <vector>

namespace corvane::url::pattern {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One pass with a single cursor, i_, which each helper leaves just after what it accepted.
// can_quantify_ tells whether a quantifier may come next. class_depth_ counts the open classes,
// since quantifiers and parentheses are plain characters inside one.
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
      // In "[[a-z]--a]" the depth goes 1, 2, 1, 0, and only the last "]" ends the class and makes
      // it repeatable.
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
          // Nothing can be repeated right after "(", so "(*" is an error, which also keeps out
          // PCRE2 verbs such as "(*ACCEPT)".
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

  // Accepts "{2}", "{2,}" and "{2,5}"; "{,5}" fails for want of a first number. The scan uses its
  // own index, and i_ moves past the "}" only once the whole form is known.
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

  // Besides a plain "(", accepts "(?:", the lookaheads "(?=" and "(?!", the lookbehinds "(?<=" and
  // "(?<!", and "(?<name>". Other text after "(?" reaches the error at the end, as "(?R)", "(?>"
  // and "(?i)" do.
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
      while (i_ < re_.size() &&
             (is_letter(re_[i_]) || is_digit(re_[i_]) || re_[i_] == '_' || re_[i_] == '$')) {
        ++i_;
      }
      // An empty name, a leading digit or a missing ">" falls through to the error.
      if (i_ > start && !is_digit(re_[start]) && at('>')) {
        ++i_;
        return {};
      }
    }
    return error("unsupported group syntax");
  }

  // Expects i_ on the backslash. It moves past two characters first, so the checks below look at
  // what follows the escape letter. Letters that mean something only to PCRE2, such as "\H" or
  // "\K", match no check and end in the last error.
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
      } else if (i_ + 3 < re_.size() && is_hex(re_[i_]) && is_hex(re_[i_ + 1]) && is_hex(re_[i_ + 2]) &&
                 is_hex(re_[i_ + 3])) {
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
  // Starts false, so a leading "*" is refused.
  bool can_quantify_ = false;
};

// Rewrites the classes that nest or use "&&" / "--" into PCRE2 syntax: each class
// becomes a fragment matching exactly one code point of its set.
class ClassSetRewriter {
 public:
  explicit ClassSetRewriter(std::string_view re) : re_(re) {}

  std::string run() {
    std::string out;
    size_t i = 0;
    while (i < re_.size()) {
      if (re_[i] == '\\') {
        const size_t end = escape_end(i);
        out.append(re_.substr(i, end - i));
        i = end;
      } else if (re_[i] == '[') {
        const size_t end = class_end(i);
        // Drops both brackets: for "[ab]" at i = 0, end is 4 and the body is 2 characters long.
        const std::string_view body = re_.substr(i + 1, end - i - 2);
        if (needs_rewrite(body)) {
          out += rewrite_class(body);
        } else {
          out.append(re_.substr(i, end - i));
        }
        i = end;
      } else {
        out += re_[i++];
      }
    }
    return out;
  }

 private:
  // One past an escape starting at `i` (the syntax check has vetted its shape).
  size_t escape_end(size_t i) const {
    const size_t after = std::min(i + 2, re_.size());
    if (after == re_.size()) return after;
    const char kind = re_[i + 1];
    if ((kind == 'p' || kind == 'P' || kind == 'u' || kind == 'k') &&
        (re_[after] == '{' || re_[after] == '<')) {
      const size_t close = re_.find(re_[after] == '{' ? '}' : '>', after);
      return close == std::string_view::npos ? re_.size() : close + 1;
    }
    if (kind == 'u') return std::min(after + 4, re_.size());
    if (kind == 'x') return std::min(after + 2, re_.size());
    if (kind == 'c') return std::min(after + 1, re_.size());
    return after;
  }

  // One past the "]" that closes the class opened at `i`.
  size_t class_end(size_t i) const {
    int depth = 0;
    while (i < re_.size()) {
      if (re_[i] == '\\') {
        i = escape_end(i);
        continue;
      }
      if (re_[i] == '[') ++depth;
      if (re_[i] == ']' && --depth == 0) return i + 1;
      ++i;
    }
    return re_.size();
  }

  // Looks for a nested "[" or a set operator. The character after a backslash is skipped, so "\["
  // and "\-" do not count.
  bool needs_rewrite(std::string_view body) const {
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '\\') {
        ++i;
        continue;
      }
      if (body[i] == '[') return true;
      if (i + 1 < body.size() &&
          ((body[i] == '&' && body[i + 1] == '&') || (body[i] == '-' && body[i + 1] == '-'))) {
        return true;
      }
    }
    return false;
  }

  // Simple text can be merged with other text inside one "[...]". A fragment is already a group,
  // so it can only be combined through alternation or lookaheads.
  struct Operand {
    std::string text;  // class-body text when simple, a standalone fragment otherwise
    bool simple;
  };

  // The next operand of a class body: a nested class, an escape or one character.
  Operand operand(std::string_view body, size_t& i) const {
    if (i >= body.size()) return {"", true};  // "[a&&]": an empty operand, an empty set
    if (body[i] == '[') {
      // class_end() and escape_end() index into re_, while i is an offset into body, hence a
      // rewriter over body.
      const ClassSetRewriter nested(body);
      const size_t end = nested.class_end(i);
      const std::string_view inner = body.substr(i + 1, end - i - 2);
      i = end;
      // Only a flat inner class without negation may be merged: the "^" of "[a[^b]]" would lose
      // its meaning in the middle of a shared class.
      if (!inner.empty() && inner[0] != '^' && !needs_rewrite(inner)) {
        return {std::string(inner), true};
      }
      return {rewrite_class(inner), false};
    }
    if (body[i] == '\\') {
      const ClassSetRewriter escapes(body);
      const size_t end = escapes.escape_end(i);
      Operand result{std::string(body.substr(i, end - i)), true};
      i = end;
      return result;
    }
    return {std::string(1, body[i++]), true};
  }

  static std::string as_fragment(const Operand& operand) {
    return operand.simple ? "[" + operand.text + "]" : operand.text;
  }

  std::string rewrite_class(std::string_view body) const {
    bool negated = false;
    size_t i = 0;
    if (!body.empty() && body[0] == '^') {
      negated = true;
      i = 1;
    }
    std::string fragment;
    std::vector<Operand> operands;
    if (i < body.size()) operands.push_back(operand(body, i));
    // The two characters after the first operand decide between a set operation and a union.
    const bool intersection = body.substr(i, 2) == "&&";
    const bool subtraction = body.substr(i, 2) == "--";
    if (intersection || subtraction) {
      while (i + 1 < body.size() && (body.substr(i, 2) == "&&" || body.substr(i, 2) == "--")) {
        i += 2;
        operands.push_back(operand(body, i));
      }
      fragment = "(?:";
      // Lookaheads consume nothing, so they all test the character that the first operand then
      // matches, and the fragment stays one code point long. "[\d&&[0-1]]" becomes
      // "(?:(?=[0-1])[\d])", and "[[a-z]--a]" becomes "(?:(?![a])[a-z])".
      for (size_t k = 1; k < operands.size(); ++k) {
        fragment += (intersection ? "(?=" : "(?!") + as_fragment(operands[k]) + ")";
      }
      fragment += as_fragment(operands[0]) + ")";
    } else {
      // A union: ranges and simple operands share one class, the rest are alternatives.
      while (i < body.size()) {
        // Extends the previous operand into a range; a "-" at the very end is a literal.
        // "[a-z[0-9]]" gives the operands "a-z" and "0-9", and so "(?:[a-z0-9])".
        if (body[i] == '-' && !operands.empty() && operands.back().simple && i + 1 < body.size()) {
          ++i;
          const Operand upper = operand(body, i);
          operands.back().text += "-" + upper.text;
          continue;
        }
        operands.push_back(operand(body, i));
      }
      std::string simple;
      std::vector<std::string> alternatives;
      for (const Operand& o : operands) {
        if (o.simple) {
          simple += o.text;
        } else {
          alternatives.push_back(o.text);
        }
      }
      // "[a[^b]]" ends up as "(?:[a]|(?:(?!(?:[b]))[\s\S]))".
      fragment = "(?:";
      bool first = true;
      if (!simple.empty()) {
        fragment += "[" + simple + "]";
        first = false;
      }
      for (const std::string& alternative : alternatives) {
        if (!first) fragment += "|";
        fragment += alternative;
        first = false;
      }
      // Without operands, as in the inner class of "[[]]", the set is empty.
      fragment += first ? "[]" : "";
      fragment += ")";
    }
    // The lookahead refuses members of the set, then "[\s\S]" takes one character, line breaks
    // included, which "." leaves out by default.
    return negated ? "(?:(?!" + fragment + ")[\\s\\S])" : fragment;
  }

  std::string_view re_;
};

}  // namespace

Result<std::string> ecmascript_to_pcre2(std::string_view regexp) {
  if (auto status = SyntaxCheck(regexp).run(); !status) return fail(status.error());
  return ClassSetRewriter(regexp).run();
}

}  // namespace corvane::url::pattern
