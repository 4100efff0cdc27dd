/*
 * Scans the input once, choosing the token type from the code point at index_, the start of the
 * current token. next_index_ is the read cursor and may run ahead while name() or regexp() looks
 * for an end; add() then stores the token and moves index_ to where the next one starts. Each
 * round of run() seeks back to index_, so a helper may read too far without harm. Malformed input
 * goes through error(), which applies the policy.
 */
#include "url/url_pattern_tokenizer.h"

#include <unicode/uchar.h>

#include "url/utf.h"

namespace corvane::url::pattern {

// The zero-width joiner and non-joiner (U+200D, U+200C) may continue a name but not start it.
// Other code points follow the Unicode identifier properties, so a digit cannot come first.
bool is_valid_name_code_point(char32_t cp, bool first) {
  if (cp == '$' || cp == '_') return true;
  if (first) return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ID_START);
  return cp == 0x200C || cp == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ID_CONTINUE);
}

namespace {

class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      seek_and_get_next(index_);
      const char32_t cp = code_point_;
      if (cp == '*') {
        add_default(TokenType::asterisk);
      } else if (cp == '+' || cp == '?') {
        add_default(TokenType::other_modifier);
      } else if (cp == '\\') {
        if (index_ == input_.size() - 1) {
          if (auto status = error(next_index_, index_, "a pattern cannot end in \"\\\""); !status) {
            return fail(status.error());
          }
          continue;
        }
        // The value leaves out the backslash, while the token's index still points at it: "\*" at
        // 0 gives index 0 and value "*".
        const size_t escaped_index = next_index_;
        get_next();
        add(TokenType::escaped_character, next_index_, escaped_index, next_index_ - escaped_index);
      } else if (cp == '{') {
        add_default(TokenType::open);
      } else if (cp == '}') {
        add_default(TokenType::close);
      } else if (cp == ':') {
        if (auto status = name(); !status) return fail(status.error());
      } else if (cp == '(') {
        if (auto status = regexp(); !status) return fail(status.error());
      } else {
        add_default(TokenType::character);
      }
    }
    // Ends the list even for empty input, with the input's length as its index.
    add(TokenType::end, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  // Does no bounds check: callers must make sure that next_index_ is below the input size.
  void get_next() {
    code_point_ = input_[next_index_];
    ++next_index_;
  }

  void seek_and_get_next(size_t index) {
    next_index_ = index;
    get_next();
  }

  void add(TokenType type, size_t next_position, size_t value_position, size_t value_length) {
    tokens_.push_back({type, index_, code_points_to_utf8(input_.substr(value_position, value_length))});
    index_ = next_position;
  }

  void add_default(TokenType type) { add(type, next_index_, index_, next_index_ - index_); }

  // In lenient mode this returns success after adding a token, so a caller must not add another
  // for the same text. name() and regexp() pass the position after ":" or "(", so only that
  // character becomes invalid and scanning resumes right behind it.
  Status error(size_t next_position, size_t value_position, const std::string& reason) {
    if (policy_ == TokenizePolicy::strict) return fail(reason);
    add(TokenType::invalid_character, next_position, value_position, next_position - value_position);
    return {};
  }

  Status name() {
    size_t position = next_index_;
    const size_t start = position;
    while (position < input_.size()) {
      seek_and_get_next(position);
      if (!is_valid_name_code_point(code_point_, position == start)) break;
      position = next_index_;
    }
    if (position <= start) return error(start, index_, "missing group name after \":\"");
    // For ":id/x" at 0, start is 1 and position 3: the value is "id", and "/" is read again as the
    // next token.
    add(TokenType::name, position, start, position - start);
    return {};
  }

  Status regexp() {
    size_t depth = 1;
    size_t position = next_index_;
    const size_t start = position;
    // Needed beside status, which also reads as success when a lenient error() has already added
    // its token.
    bool failed = false;
    Status status;
    while (position < input_.size()) {
      seek_and_get_next(position);
      if (code_point_ >= 0x80) {
        status = error(start, index_, "regular expression group contains a non-ASCII character");
        failed = true;
        break;
      }
      if (position == start && code_point_ == '?') {
        status = error(start, index_, "regular expression group cannot start with \"?\"");
        failed = true;
        break;
      }
      if (code_point_ == '\\') {
        if (position == input_.size() - 1) {
          status = error(start, index_, "regular expression group ends in \"\\\"");
          failed = true;
          break;
        }
        get_next();
        if (code_point_ >= 0x80) {
          status = error(start, index_, "regular expression group contains a non-ASCII character");
          failed = true;
          break;
        }
        // Steps over the escaped character, so "\(" and "\)" do not change the depth.
        position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        if (--depth == 0) {
          position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        ++depth;
        if (position == input_.size() - 1) {
          status = error(start, index_, "unbalanced regular expression group");
          failed = true;
          break;
        }
        // Peeks at the character after "(", then restores the cursor so that the "?" is read again
        // in the next round.
        const size_t temporary = next_index_;
        get_next();
        if (code_point_ != '?') {
          status = error(start, index_, "nested regular expression groups must be non-capturing");
          failed = true;
          break;
        }
        next_index_ = temporary;
      }
      position = next_index_;
    }
    if (failed) return status;
    if (depth != 0) return error(start, index_, "unbalanced regular expression group");
    // position is one past the closing ")": for "(\d+)" at 0, start is 1, position 5 and the
    // length 3.
    const size_t length = position - start - 1;
    if (length == 0) return error(start, index_, "empty regular expression group");
    add(TokenType::regexp, position, start, length);
    return {};
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  size_t index_ = 0;
  size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace corvane::url::pattern
