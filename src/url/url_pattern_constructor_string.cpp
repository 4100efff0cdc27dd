/*
 * Cuts a whole-URL pattern into component strings with a state machine whose state names the
 * component being read. parse_constructor_string() tokenizes the text and gives text and tokens to
 * a parser, whose run() walks the tokens while step() looks for the delimiter that ends the
 * current component. change_state() stores the text read so far and moves on;
 * rewind_and_set_state() goes back to the component's start to read the same tokens under another
 * state. component_start_, token_index_ and token_increment_ have to change together, or a
 * component gets the wrong slice of the input.
 */
#include "url/url_pattern_constructor_string.h"

#include "url/url.h"
#include "url/url_pattern_canonicalize.h"
#include "url/url_pattern_component.h"
#include "url/url_pattern_tokenizer.h"
#include "url/utf.h"

namespace corvane::url::pattern {
namespace {

// init, authority and done have no slot in the result, so component() returns null for them and
// leaving them stores nothing.
enum class State {
  init,
  protocol,
  authority,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash,
  done,
};

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  Result<UrlPatternInit> run() {
    while (token_index_ < tokens_.size()) {
      // The default step is one token. A state change or rewind sets this to 0 because it has
      // already placed token_index_, and the token there must be examined under the new state.
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::end) {
        // The end came without a protocol suffix, so the pattern is relative. Start again and let
        // the first token choose between hash, search and pathname.
        if (state_ == State::init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else {
            change_state(State::pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        // Neither "@" nor a delimiter after the host turned up, so the whole authority is the
        // hostname and is read again as such.
        if (state_ == State::authority) {
          rewind_and_set_state(State::hostname);
          token_index_ += token_increment_;
          continue;
        }
        change_state(State::done, 0);
        break;
      }
      if (is_group_open()) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      // Delimiters inside "{...}" do not split the URL, so tokens there are passed over. A close
      // token falls through to step(), where no predicate accepts it.
      if (group_depth_ > 0) {
        if (is_group_close()) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      if (auto status = step(); !status) return fail(status.error());
      token_index_ += token_increment_;
    }
    // A hostname without a port means the empty port, not an unset one that later processing could
    // fill in.
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  Status step() {
    switch (state_) {
      case State::init:
        if (is_protocol_suffix()) rewind_and_set_state(State::protocol);
        break;
      case State::protocol:
        if (is_protocol_suffix()) {
          // Has to run before change_state(), which moves the positions that delimit the protocol
          // text.
          if (auto status = compute_protocol_matches_special_scheme(); !status) return status;
          State next = State::pathname;
          size_t skip = 1;
          if (next_is_authority_slashes()) {
            next = State::authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next = State::authority;
          }
          change_state(next, skip);
        }
        break;
      case State::authority:
        // Credentials can be told from a host only by reaching "@" before "/", "?" or "#". Either
        // way the text is then read again from its start.
        if (is_identity_terminator()) {
          rewind_and_set_state(State::username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::hostname);
        }
        break;
      case State::username:
        if (is_password_prefix()) {
          change_state(State::password, 1);
        } else if (is_identity_terminator()) {
          change_state(State::hostname, 1);
        }
        break;
      case State::password:
        if (is_identity_terminator()) change_state(State::hostname, 1);
        break;
      case State::hostname:
        // Colons in an IPv6 address do not start a port: in "[::1]:80" only the last one is seen
        // at depth 0.
        if (is_ipv6_open()) {
          ++ipv6_bracket_depth_;
        } else if (is_ipv6_close()) {
          --ipv6_bracket_depth_;
        } else if (is_port_prefix() && ipv6_bracket_depth_ == 0) {
          change_state(State::port, 1);
        } else if (is_pathname_start()) {
          // The "/" belongs to the pathname, so it is not skipped as "?" and "#" are.
          change_state(State::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::port:
        if (is_pathname_start()) {
          change_state(State::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::pathname:
        if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::search:
        if (is_hash_prefix()) change_state(State::hash, 1);
        break;
      case State::hash:
      case State::done:
        break;
    }
    return {};
  }

  std::optional<std::string>* component(State state) {
    switch (state) {
      case State::protocol:
        return &result_.protocol;
      case State::username:
        return &result_.username;
      case State::password:
        return &result_.password;
      case State::hostname:
        return &result_.hostname;
      case State::port:
        return &result_.port;
      case State::pathname:
        return &result_.pathname;
      case State::search:
        return &result_.search;
      case State::hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  static bool one_of(State state, std::initializer_list<State> states) {
    for (State s : states) {
      if (s == state) return true;
    }
    return false;
  }

  // Stores the finished component up to the current token, then skips `skip` delimiter tokens. The
  // store comes first because make_component_string() reads the old positions.
  void change_state(State new_state, size_t skip) {
    if (auto* slot = component(state_)) *slot = make_component_string();
    if (state_ != State::init && new_state != State::done) {
      if (one_of(state_, {State::protocol, State::authority, State::username, State::password}) &&
          one_of(new_state, {State::port, State::pathname, State::search, State::hash}) &&
          !result_.hostname) {
        result_.hostname = "";
      }
      if (one_of(state_, {State::protocol, State::authority, State::username, State::password,
                          State::hostname, State::port}) &&
          one_of(new_state, {State::search, State::hash}) && !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if (one_of(state_, {State::protocol, State::authority, State::username, State::password,
                          State::hostname, State::port, State::pathname}) &&
          new_state == State::hash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = new_state;
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }

  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // Looking ahead two tokens can pass the end of the list; such an index reads the last token
  // instead.
  const Token& safe_token(size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }

  // The type check keeps syntax tokens with the same text from counting as delimiters. An escaped
  // character does count.
  bool is_non_special_pattern_char(size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_character ||
           token.type == TokenType::invalid_character;
  }

  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
  // A "?" after a name, regexp, close or asterisk token is that item's modifier, as in ":id?";
  // elsewhere, as in "/foo?q", it starts the search. The check for index 0 keeps the subtraction
  // below from wrapping.
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, "?")) return true;
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp || previous == TokenType::close ||
             previous == TokenType::asterisk);
  }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::open; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::close; }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, "["); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, "]"); }

  // Token indexes are offsets in code points, which is why the input is held as UTF-32. The
  // current token is excluded.
  std::string make_component_string() const {
    const size_t start = safe_token(component_start_).index;
    const size_t end = tokens_[token_index_].index;
    return code_points_to_utf8(std::u32string_view(input_).substr(start, end - start));
  }

  // The protocol may itself be a pattern, so it is compiled and tried against each special scheme:
  // "http{s}?" matches "http". The outcome selects the authority state when no slashes follow, and
  // "/" as the implied pathname.
  Status compute_protocol_matches_special_scheme() {
    auto protocol = Component::compile(make_component_string(), canonicalize_protocol, Options::defaults());
    if (!protocol) return fail(protocol.error());
    for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
      if (protocol->match(scheme)) {
        protocol_matches_special_scheme_ = true;
        break;
      }
    }
    return {};
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  size_t component_start_ = 0;
  size_t token_index_ = 0;
  size_t token_increment_ = 1;
  size_t group_depth_ = 0;
  int ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
};

}  // namespace

Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
  std::u32string code_points = utf8_to_code_points(input);
  // Lenient, since a whole URL holds text such as "://" that is not valid pattern syntax; each
  // component string is tokenized strictly when it is compiled.
  auto tokens = tokenize(code_points, TokenizePolicy::lenient);
  if (!tokens) return fail(tokens.error());
  return ConstructorStringParser(std::move(code_points), std::move(*tokens)).run();
}

}  // namespace corvane::url::pattern
