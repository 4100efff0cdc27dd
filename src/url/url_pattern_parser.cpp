/*
 * Parses a component's pattern into a list of parts and turns that list into a regular expression
 * or back into normalized pattern text. PatternParser gathers literal text in pending_fixed_value_
 * and writes it out as one encoded part before a group or the end, so parts stay in input order.
 * The two generators read the same list and need the Options it was parsed with, since wildcard
 * parts store no regexp of their own. The order of parts that are not fixed text fixes the
 * numbering of groups for the matcher.
 */
#include "url/url_pattern_parser.h"

#include <optional>
#include <set>

#include "url/url_pattern_tokenizer.h"
#include "url/utf.h"

namespace corvane::url::pattern {
namespace {

constexpr std::string_view kFullWildcardRegexp = ".*";

// Lazy and at least one character long. Delimiter "/" gives "[^\/]+?"; an empty delimiter gives
// "[^]+?", which accepts any character.
std::string segment_wildcard_regexp(const Options& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

// Keeps references to the options and the encoder, so both must outlive it. Pointers returned by
// the try_consume methods point into tokens_, which does not change during parsing.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  // With prefix "/", "/foo/:id?" becomes the fixed text "/foo" and an optional segment wildcard
  // "id" with prefix "/". The second slash is held as char_token until the name after it shows
  // that it is a prefix.
  Result<PartList> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? char_token->value : std::string();
        // Only the configured prefix character attaches to the group and shares its modifier;
        // another character is ordinary text before it.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_fixed_value_ += prefix;
          prefix.clear();
        }
        if (auto status = flush_pending_fixed_value(); !status) return fail(status.error());
        const Token* modifier = try_consume_modifier();
        if (auto status = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !status) {
          return fail(status.error());
        }
        continue;
      }
      const Token* fixed = char_token ? char_token : try_consume(TokenType::escaped_character);
      if (fixed) {
        pending_fixed_value_ += fixed->value;
        continue;
      }
      // Pending text is not flushed here: add_part() may merge a plain "{b}" into it, so "a{b}c"
      // ends up as the one fixed part "abc".
      if (try_consume(TokenType::open)) {
        const std::string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        const std::string suffix = consume_text();
        if (!try_consume(TokenType::close)) return unexpected_token("\"}\"");
        const Token* modifier = try_consume_modifier();
        if (auto status = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !status) {
          return fail(status.error());
        }
        continue;
      }
      // Literal text at the end has no group after it to flush it.
      if (auto status = flush_pending_fixed_value(); !status) return fail(status.error());
      if (!try_consume(TokenType::end)) return unexpected_token("end of pattern");
    }
    return std::move(parts_);
  }

 private:
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }

  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::other_modifier);
    return token ? token : try_consume(TokenType::asterisk);
  }

  // After a name, "*" is left alone because it is the modifier, as in ":id*". With no name it is
  // the wildcard itself, and a second "*" is then its modifier.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::regexp);
    if (!name_token && !token) token = try_consume(TokenType::asterisk);
    return token;
  }

  std::string consume_text() {
    std::string result;
    for (;;) {
      const Token* token = try_consume(TokenType::character);
      if (!token) token = try_consume(TokenType::escaped_character);
      if (!token) return result;
      result += token->value;
    }
  }

  tl::unexpected<Error> unexpected_token(const std::string& expected) const {
    const Token& token = tokens_[index_];
    if (token.type == TokenType::end) return fail("expected " + expected + " at end of pattern");
    return fail("unexpected \"" + token.value + "\" at position " + std::to_string(token.index) +
                ", expected " + expected);
  }

  // Encodes the whole run at once rather than by character. An empty run adds no part and does not
  // call the encoder.
  Status flush_pending_fixed_value() {
    if (pending_fixed_value_.empty()) return {};
    auto encoded = encode_(pending_fixed_value_);
    if (!encoded) return fail(encoded.error());
    pending_fixed_value_.clear();
    parts_.push_back({PartType::fixed_text, std::move(*encoded), Modifier::none, "", "", ""});
    return {};
  }

  Status add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                  const std::string& suffix, const Token* modifier_token) {
    Modifier modifier = Modifier::none;
    if (modifier_token) {
      if (modifier_token->value == "?") modifier = Modifier::optional;
      if (modifier_token->value == "*") modifier = Modifier::zero_or_more;
      if (modifier_token->value == "+") modifier = Modifier::one_or_more;
    }
    // A group with only text and no modifier means the same as the text alone. The suffix is empty
    // here, as consume_text() has already taken all the text into the prefix.
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::none) {
      pending_fixed_value_ += prefix;
      return {};
    }
    if (auto status = flush_pending_fixed_value(); !status) return status;
    if (!name_token && !regexp_or_wildcard) {
      // An empty group with a modifier, such as "{}?", produces no part.
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return fail(encoded.error());
      parts_.push_back({PartType::fixed_text, std::move(*encoded), modifier, "", "", ""});
      return {};
    }
    std::string regexp_value;
    if (!regexp_or_wildcard) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::asterisk) {
      regexp_value = kFullWildcardRegexp;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    // A regexp spelled like one of the wildcards becomes that wildcard, so "(.*)" and "*" yield
    // equal parts. Its value is cleared and rebuilt by the generators.
    PartType type = PartType::regexp;
    if (regexp_value == segment_wildcard_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else {
      name = std::to_string(next_numeric_name_++);
    }
    if (!names_.insert(name).second) return fail("duplicate group name \"" + name + "\"");
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return fail(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return fail(encoded_suffix.error());
    parts_.push_back({type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
                      std::move(*encoded_suffix)});
    return {};
  }

  std::vector<Token> tokens_;
  const Options& options_;
  const EncodingCallback& encode_;
  const std::string segment_wildcard_;
  PartList parts_;
  std::string pending_fixed_value_;
  std::set<std::string> names_;
  size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Decodes the text, as a name may go on with a character outside ASCII; returns 0 for empty text.
char32_t first_code_point(std::string_view text) {
  const std::u32string cps = utf8_to_code_points(text);
  return cps.empty() ? 0 : cps.front();
}

}  // namespace

Result<PartList> parse_pattern_string(std::string_view input, const Options& options,
                                      const EncodingCallback& encode) {
  auto tokens = tokenize(utf8_to_code_points(input), TokenizePolicy::strict);
  if (!tokens) return fail(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// Works on bytes, which suits UTF-8: the escaped characters are ASCII, and bytes of multi-byte
// sequences never equal an ASCII character.
std::string escape_pattern_string(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string escape_regexp_string(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Adds one name for each part that captures. The other groups written here are non-capturing,
// which keeps names[i] in step with capture group i + 1 that CompiledRegexp::match() reads. The
// anchors make the expression cover the whole input.
RegexpAndNames generate_regexp_and_names(const PartList& parts, const Options& options) {
  RegexpAndNames result{"^", {}};
  std::string& re = result.regexp;
  for (const Part& part : parts) {
    const std::string modifier = modifier_string(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        re += escape_regexp_string(part.value);
      } else {
        re += "(?:" + escape_regexp_string(part.value) + ")" + modifier;
      }
      continue;
    }
    result.names.push_back(part.name);
    std::string value = part.value;
    if (part.type == PartType::segment_wildcard) {
      value = segment_wildcard_regexp(options);
    } else if (part.type == PartType::full_wildcard) {
      value = kFullWildcardRegexp;
    }
    const bool single = part.modifier == Modifier::none || part.modifier == Modifier::optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        re += "(" + value + ")" + modifier;
      } else {
        // The repetition sits inside the capture so that the group holds the entire repeated text,
        // not just the last round.
        re += "((?:" + value + ")" + modifier + ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (single) {
      re += "(?:" + prefix + "(" + value + ")" + suffix + ")" + modifier;
      continue;
    }
    // Suffix and prefix act as separators between rounds and stay inside the capture, except the
    // outermost pair. For "/:p+", the input "/a/b" gives "p" the value "a/b".
    re += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" + suffix + ")";
    // Zero rounds must also drop the outer prefix and suffix, so the whole expression becomes
    // optional.
    if (part.modifier == Modifier::zero_or_more) re += "?";
  }
  re += "$";
  return result;
}

// Writes text meant to parse back into the same parts. Braces are added where the neighbouring
// text would otherwise be read as belonging to a group, or the group's own prefix or suffix would
// not be.
std::string generate_pattern_string(const PartList& parts, const Options& options) {
  std::string result;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}" + modifier_string(part.modifier);
      }
      continue;
    }
    // Numeric names are those the parser assigned, so they are not written out.
    const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // The name would absorb what follows: "a" before the text "b" must be "{:a}b", not ":ab", and
    // before an unnamed regexp, ":a(x)" would make x the regexp of "a". A modifier on this part
    // already separates the two.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == Modifier::none && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping =
            !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
      }
    }
    // Without braces, "/{:a}" would become "/:a", and parsing that would turn the slash into the
    // group's prefix.
    if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::fixed_text &&
        !previous->value.empty() && !options.prefix.empty() &&
        previous->value.back() == options.prefix.back()) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::full_wildcard) {
      // A "*" directly after a group without a modifier would be read as that group's modifier, so
      // "(x)" is followed by "(.*)" instead. A named wildcard needs "(.*)" too, since ":a*"
      // repeats a segment.
      if (!custom_name && (!previous || previous->type == PartType::fixed_text ||
                           previous->modifier != Modifier::none || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(" + std::string(kFullWildcardRegexp) + ")";
      }
    }
    // The backslash ends the name: suffix "bc" after ":a" is written "{:a\bc}", as "{:abc}" would
    // name the group "abc".
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace corvane::url::pattern
