/*
 * Parses URL text into components, joins them back into text and lets callers read or change
 * single parts. Url::parse hands the text to UrlParser::run, a state machine that walks the input
 * and fills a Url, then calls serialize to build `href_`. Components are stored in their
 * serialized form, so serialize only has to join them. A setter that edits a component must call
 * serialize afterwards, or `href_` no longer matches the fields. With a state override, run starts
 * in the middle of the grammar and reparses one component of an existing URL.
 */
#include "url/url.h"

#include <charconv>

#include "url/host.h"
#include "url/percent_encode.h"
#include "url/url_parser.h"

namespace corvane::url {
namespace {

// Lies outside the range of a byte, so the end of input can't be mistaken for a character. The
// loop in run converts through unsigned char, which keeps a byte such as 0xFF from turning into
// -1.
constexpr int kEof = -1;

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// "c:" or "c|" with an ASCII letter c.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// Whether `s` starts with a drive letter that is the whole of its segment.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  // The segment must end right after the letter pair: "C:/x" and "C|?q" qualify, "C:x" does not.
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Folds ASCII letters only, which is enough to treat "%2E" and "%2e" alike.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }

// Encoded dots count as dots because the path state copies "%" unchanged. "/a/%2e%2e/b" therefore
// becomes "/b", just as "/a/../b" does.
bool is_double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// The first path segment of a serialized path ("/c:/x" -> "c:").
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return path;
  // The search starts at 1 to pass over the leading "/". In "/c:/x" it finds 3, so 3 - 1 = 2
  // characters are taken; with no second "/" the rest of the path is the segment.
  const size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? end : end - 1);
}

// Length of the run of bytes at `from` that are copied as they stand: outside `set` and
// neither of the two `stop` bytes.
size_t plain_run(std::string_view input, size_t from, EncodeSet set, char stop1, char stop2) {
  // A result of 0 means that the byte at `from` is itself a stop byte or needs encoding. Callers
  // must then handle that one byte themselves, or they would make no progress.
  size_t end = from;
  while (end < input.size()) {
    const char c = input[end];
    if (c == stop1 || c == stop2 || in_encode_set(static_cast<unsigned char>(c), set)) break;
    ++end;
  }
  return end - from;
}

// Whether the input holds a tab, a newline or a non-ASCII byte. Scanned in blocks without
// an early exit per byte, which the compiler turns into vector code; URLs can be long.
bool needs_cleaning(std::string_view input) {
  constexpr size_t kBlock = 64;
  size_t i = 0;
  // The condition leaves a tail of at most 63 bytes for the loop below: 150 bytes make two blocks
  // and a tail of 22.
  for (; i + kBlock <= input.size(); i += kBlock) {
    unsigned found = 0;
    for (size_t k = 0; k < kBlock; ++k) {
      const auto b = static_cast<unsigned char>(input[i + k]);
      found |= static_cast<unsigned>(b >= 0x80) | static_cast<unsigned>(b == '\t') |
               static_cast<unsigned>(b == '\n') | static_cast<unsigned>(b == '\r');
    }
    if (found != 0) return true;
  }
  for (; i < input.size(); ++i) {
    if (is_tab_or_newline(input[i]) || static_cast<unsigned char>(input[i]) >= 0x80) return true;
  }
  return false;
}

// Input cleanup the parser starts with: leading and trailing C0 controls and spaces go,
// tabs and newlines anywhere go, and broken UTF-8 becomes U+FFFD.
std::string_view clean_input(std::string_view input, bool trim, std::string& storage) {
  // Trimming is meant for a whole URL. Run turns it off under a state override, and set_query and
  // set_hash pass false, so spaces at the edges of a single component are kept and encoded.
  if (trim) {
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  }
  // The returned view points into either `input` or `storage`, so both must outlive it. Plain
  // ASCII input without tabs or newlines is not copied.
  if (!needs_cleaning(input)) return input;
  std::string stripped;
  stripped.reserve(input.size());
  for (char c : input) {
    if (!is_tab_or_newline(c)) stripped += c;
  }
  storage = is_valid_utf8(stripped) ? std::move(stripped) : to_valid_utf8(stripped);
  return storage;
}

}  // namespace

// The comparison is exact, so the scheme must already be in lower case, as the scheme state stores
// it. In run, special schemes take "\" for "/" and, file apart, must have a non-empty host.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Writes into `url` as it goes and does not roll back on failure: with an override, a host may
// already be stored when the port after it is rejected. Without an override it expects a fresh
// Url. It does not rebuild `href_`; that is left to the caller.
Status UrlParser::run(std::string_view raw_input, const Url* base, Url& url,
                      std::optional<ParserState> state_override) {
  std::string storage;
  const std::string_view input = clean_input(raw_input, !state_override, storage);
  ParserState state = state_override.value_or(ParserState::scheme_start);
  // Collects the text of the scheme, credentials, host or port being read. A state that has used
  // it must clear it, or the next one would start with leftover text.
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  bool segment_open = false;
  size_t segment_start = 0;
  const size_t size = input.size();
  // Kept in step with url.scheme_: each assignment to the scheme below must refresh it. Under an
  // override it starts from the scheme the URL already has.
  bool special = is_special_scheme(url.scheme_);
  // The pointer may step back to one before the start; it is signed for that.
  for (std::ptrdiff_t pointer = 0;; ++pointer) {
    // The end of input is a step of its own, so that states can finish their work on kEof. A state
    // that wants its successor to see the same character decrements the pointer, which cancels the
    // loop's increment.
    const bool at_end = pointer >= static_cast<std::ptrdiff_t>(size);
    const int c = at_end ? kEof : static_cast<unsigned char>(input[static_cast<size_t>(pointer)]);
    const std::string_view remaining =
        at_end ? std::string_view() : input.substr(static_cast<size_t>(pointer) + 1);

    switch (state) {
      case ParserState::scheme_start:
        if (is_ascii_alpha(c)) {
          buffer += ascii_lower(static_cast<char>(c));
          state = ParserState::scheme;
        } else if (!state_override) {
          // Text that doesn't begin with a letter, empty text included, can still be a relative
          // reference.
          state = ParserState::no_scheme;
          --pointer;
        } else {
          return fail("invalid scheme");
        }
        break;

      case ParserState::scheme:
        if (c != kEof && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.')) {
          buffer += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          if (state_override) {
            const bool buffer_special = is_special_scheme(buffer);
            // These three checks drop a scheme change without an error and leave the URL as it
            // was: between special and non-special, to file with credentials or a port, and away
            // from file with an empty host. Changing "https" to "foo" ends here.
            if (special != buffer_special) return {};
            if ((url.includes_credentials() || url.port_) && buffer == "file") return {};
            if (url.scheme_ == "file" && url.host_ && url.host_->empty()) return {};
          }
          url.scheme_ = std::move(buffer);
          special = is_special_scheme(url.scheme_);
          buffer.clear();
          if (state_override) {
            // An explicit port can be the default of the new scheme: http with port 443 loses the
            // port when it becomes https.
            if (url.port_ && url.port_ == default_port(url.scheme_)) url.port_.reset();
            return {};
          }
          if (url.scheme_ == "file") {
            state = ParserState::file;
          } else if (special && base && base->scheme_ == url.scheme_) {
            state = ParserState::special_relative_or_authority;
          } else if (special) {
            state = ParserState::special_authority_slashes;
          } else if (!remaining.empty() && remaining[0] == '/') {
            state = ParserState::path_or_authority;
            ++pointer;
          } else {
            // No slash follows the colon, as in "mailto:a@b", so the rest is kept as one string
            // without segments or dot handling.
            url.path_.clear();
            url.opaque_path_ = true;
            state = ParserState::opaque_path;
          }
        } else if (!state_override) {
          buffer.clear();
          state = ParserState::no_scheme;
          // The collected characters were not ended by ":", so they are no scheme. The increment
          // turns -1 into 0, and text such as "path/file" is read again from its start.
          pointer = -1;
        } else {
          return fail("invalid scheme");
        }
        break;

      case ParserState::no_scheme:
        // The relative states dereference `base` without a test. They rely on this check, or on
        // the one in the scheme state that leads to special_relative_or_authority.
        if (base == nullptr) return fail("relative URL without a base");
        // An opaque path has no segments to resolve against, so only a fragment such as "#x" is
        // accepted.
        if (base->opaque_path_ && c != '#') {
          return fail("relative URL with a cannot-be-a-base base");
        }
        if (base->opaque_path_) {
          url.scheme_ = base->scheme_;
          special = is_special_scheme(url.scheme_);
          url.path_ = base->path_;
          url.opaque_path_ = true;
          url.query_ = base->query_;
          url.fragment_ = std::string();
          state = ParserState::fragment;
        } else if (base->scheme_ != "file") {
          state = ParserState::relative;
          --pointer;
        } else {
          state = ParserState::file;
          --pointer;
        }
        break;

      case ParserState::special_relative_or_authority:
        if (c == '/' && !remaining.empty() && remaining[0] == '/') {
          state = ParserState::special_authority_ignore_slashes;
          ++pointer;
        } else {
          state = ParserState::relative;
          --pointer;
        }
        break;

      case ParserState::path_or_authority:
        if (c == '/') {
          state = ParserState::authority;
        } else {
          state = ParserState::path;
          --pointer;
        }
        break;

      case ParserState::relative:
        url.scheme_ = base->scheme_;
        special = is_special_scheme(url.scheme_);
        if (c == '/' || (special && c == '\\')) {
          state = ParserState::relative_slash;
        } else {
          url.username_ = base->username_;
          url.password_ = base->password_;
          url.host_ = base->host_;
          url.port_ = base->port_;
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_ = std::string();
            state = ParserState::query;
          } else if (c == '#') {
            url.fragment_ = std::string();
            state = ParserState::fragment;
          } else if (c != kEof) {
            url.query_.reset();
            // The last segment is cut together with its slash because the path state writes its
            // own: "/a/b" becomes "/a", and the reference "c" then makes "/a/c".
            const size_t slash = url.path_.rfind('/');
            if (slash != std::string::npos) url.path_.resize(slash);
            state = ParserState::path;
            --pointer;
          }
        }
        break;

      case ParserState::relative_slash:
        if (special && (c == '/' || c == '\\')) {
          state = ParserState::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = ParserState::authority;
        } else {
          url.username_ = base->username_;
          url.password_ = base->password_;
          url.host_ = base->host_;
          url.port_ = base->port_;
          state = ParserState::path;
          --pointer;
        }
        break;

      case ParserState::special_authority_slashes:
        if (c == '/' && !remaining.empty() && remaining[0] == '/') {
          ++pointer;
        } else {
          --pointer;
        }
        state = ParserState::special_authority_ignore_slashes;
        break;

      case ParserState::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = ParserState::authority;
          --pointer;
        }
        break;

      case ParserState::authority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // Only the first ":" separates: "u:p:q@" gives the user name "u" and the password
            // "p%3Aq". The flag outlives this loop, so text before a second "@" still goes to the
            // password.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_append(password_token_seen ? url.password_ : url.username_,
                                  std::string_view(&b, 1), EncodeSet::userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail("empty host");
          pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = ParserState::host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case ParserState::host:
      case ParserState::hostname:
        // A file URL has no port, so its host is read by the file host state, where ":" does not
        // end it.
        if (state_override && url.scheme_ == "file") {
          --pointer;
          state = ParserState::file_host;
        } else if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail("empty host");
          if (state_override == ParserState::hostname) return fail("unexpected port");
          auto host = parse_host(buffer, !special);
          if (!host) return fail(host.error());
          url.host_ = std::move(*host);
          buffer.clear();
          state = ParserState::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          // Hands the delimiter to the path start state, which needs it to tell a path from a
          // query or fragment.
          --pointer;
          if (special && buffer.empty()) return fail("empty host");
          if (state_override && buffer.empty() && (url.includes_credentials() || url.port_)) {
            return fail("empty host");
          }
          auto host = parse_host(buffer, !special);
          if (!host) return fail(host.error());
          url.host_ = std::move(*host);
          buffer.clear();
          state = ParserState::path_start;
          if (state_override) return {};
        } else {
          // Keeps the colons of an address such as "[::1]" from being taken for the start of a
          // port.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case ParserState::port:
        if (is_ascii_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\') ||
                   state_override) {
          if (!buffer.empty()) {
            // Leading zeros are skipped so that the length test counts significant digits only.
            // The last digit always stays: "00080" becomes "80" and "000" becomes "0".
            size_t digits = 0;
            while (digits + 1 < buffer.size() && buffer[digits] == '0') ++digits;
            const std::string_view significant = std::string_view(buffer).substr(digits);
            unsigned value = 0;
            // Five digits are enough for 65535. Longer numbers fail on length, before any
            // conversion, and 65536 to 99999 fail on the last test.
            if (significant.size() > 5 ||
                std::from_chars(significant.data(), significant.data() + significant.size(), value).ec !=
                    std::errc() ||
                value > 65535) {
              return fail("port number out of range");
            }
            const auto port = static_cast<uint16_t>(value);
            if (default_port(url.scheme_) == port) {
              url.port_.reset();
            } else {
              url.port_ = port;
            }
            buffer.clear();
            if (state_override) return {};
          }
          if (state_override) return fail("invalid port number");
          state = ParserState::path_start;
          --pointer;
        } else {
          return fail("invalid port number");
        }
        break;

      case ParserState::file:
        url.scheme_ = "file";
        special = true;
        url.host_ = std::string();
        if (c == '/' || c == '\\') {
          state = ParserState::file_slash;
        } else if (base && base->scheme_ == "file") {
          url.host_ = base->host_;
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_ = std::string();
            state = ParserState::query;
          } else if (c == '#') {
            url.fragment_ = std::string();
            state = ParserState::fragment;
          } else if (c != kEof) {
            url.query_.reset();
            if (!starts_with_windows_drive_letter(input.substr(static_cast<size_t>(pointer)))) {
              // Shorten the path, keeping a lone normalized drive letter.
              if (!(url.path_.find('/', 1) == std::string::npos &&
                    is_normalized_windows_drive_letter(first_segment(url.path_)))) {
                const size_t slash = url.path_.rfind('/');
                if (slash != std::string::npos) url.path_.resize(slash);
              }
            } else {
              url.path_.clear();
            }
            state = ParserState::path;
            --pointer;
          }
        } else {
          state = ParserState::path;
          --pointer;
        }
        break;

      case ParserState::file_slash:
        if (c == '/' || c == '\\') {
          state = ParserState::file_host;
        } else {
          if (base && base->scheme_ == "file") {
            url.host_ = base->host_;
            if (!starts_with_windows_drive_letter(input.substr(static_cast<size_t>(pointer))) &&
                is_normalized_windows_drive_letter(first_segment(base->path_))) {
              url.path_ += '/';
              url.path_ += first_segment(base->path_);
            }
          }
          state = ParserState::path;
          --pointer;
        }
        break;

      case ParserState::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (!state_override && is_windows_drive_letter(buffer)) {
            // The buffer is left for the path state, which keeps the drive letter.
            state = ParserState::path;
          } else if (buffer.empty()) {
            url.host_ = std::string();
            if (state_override) return {};
            state = ParserState::path_start;
          } else {
            auto host = parse_host(buffer, !special);
            if (!host) return fail(host.error());
            if (*host == "localhost") host->clear();
            url.host_ = std::move(*host);
            if (state_override) return {};
            buffer.clear();
            state = ParserState::path_start;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case ParserState::path_start:
        if (special) {
          state = ParserState::path;
          if (c != '/' && c != '\\') --pointer;
        } else if (!state_override && c == '?') {
          url.query_ = std::string();
          state = ParserState::query;
        } else if (!state_override && c == '#') {
          url.fragment_ = std::string();
          state = ParserState::fragment;
        } else if (c != kEof) {
          state = ParserState::path;
          if (c != '/') --pointer;
        } else if (state_override && !url.host_) {
          // An empty path on a URL without a host is stored as one empty segment.
          url.path_ += '/';
        }
        break;

      case ParserState::path: {
        // Segments are written straight into the serialized path; `segment_start` is
        // where the current one's "/" stands. A drive letter the file host state left in
        // the buffer opens the first segment.
        if (!segment_open) {
          segment_start = url.path_.size();
          // Long inputs get their room at once rather than by repeated doubling.
          if (size > 1024 && url.path_.capacity() < url.path_.size() + size) {
            url.path_.reserve(url.path_.size() + size);
          }
          url.path_ += '/';
          url.path_ += buffer;
          buffer.clear();
          segment_open = true;
        }
        // Under an override "?" and "#" do not end the path. They reach the last branch, where the
        // path set encodes them as %3F and %23.
        if (c == kEof || c == '/' || (special && c == '\\') || (!state_override && (c == '?' || c == '#'))) {
          const bool slash = c == '/' || (special && c == '\\');
          const std::string_view segment = std::string_view(url.path_).substr(segment_start + 1);
          if (is_double_dot(segment)) {
            // Removes the dot segment itself; the segment before it goes below. "/a/b/.." is cut
            // to "/a/b" and then to "/a", and since no slash follows, a "/" is added to give
            // "/a/".
            url.path_.resize(segment_start);
            // In a file URL ".." cannot climb above the drive: "/C:/.." ends as "/C:/".
            const bool keep_drive = url.scheme_ == "file" && url.path_.find('/', 1) == std::string::npos &&
                                    is_normalized_windows_drive_letter(first_segment(url.path_));
            if (!keep_drive) {
              const size_t last = url.path_.rfind('/');
              if (last != std::string::npos) url.path_.resize(last);
            }
            if (!slash) url.path_ += '/';
          } else if (is_single_dot(segment)) {
            // "/a/./b" becomes "/a/b", while a closing "." leaves "/a/".
            url.path_.resize(segment_start);
            if (!slash) url.path_ += '/';
          } else if (url.scheme_ == "file" && segment_start == 0 && is_windows_drive_letter(segment)) {
            // Only the first segment can be a drive. In "/C|" the "|" stands at index 0 + 2 and
            // becomes ":".
            url.path_[segment_start + 2] = ':';
          }
          // The next step opens a new segment. After a closing "/" that step falls on the end of
          // input and leaves an empty segment, which preserves the slash of "/a/".
          segment_open = false;
          if (c == '?') {
            url.query_ = std::string();
            state = ParserState::query;
          } else if (c == '#') {
            url.fragment_ = std::string();
            state = ParserState::fragment;
          }
        } else {
          // Copy the run of bytes that need no encoding and end no segment in one go.
          const size_t run = plain_run(input, static_cast<size_t>(pointer), EncodeSet::path, '/', '\\');
          if (run > 0) {
            url.path_.append(input.substr(static_cast<size_t>(pointer), run));
            // The loop's increment supplies the last 1: a run of 3 at pointer 5 sets 7, and the
            // next step is at 8.
            pointer += static_cast<std::ptrdiff_t>(run) - 1;
          } else {
            // This byte needs encoding, or it is the "\" of a non-special URL, which stops a run
            // but is copied as it stands.
            const char ch = static_cast<char>(c);
            percent_encode_append(url.path_, std::string_view(&ch, 1), EncodeSet::path);
          }
        }
        break;
      }

      case ParserState::opaque_path:
        if (c == '?') {
          url.query_ = std::string();
          state = ParserState::query;
        } else if (c == '#') {
          url.fragment_ = std::string();
          state = ParserState::fragment;
        } else if (c == ' ') {
          // If the query or fragment were removed later, a bare space here would end the URL and
          // be trimmed when it is parsed again. Other spaces stay readable.
          const bool before_suffix = !remaining.empty() && (remaining[0] == '?' || remaining[0] == '#');
          url.path_ += before_suffix ? "%20" : " ";
        } else if (c != kEof) {
          const char ch = static_cast<char>(c);
          percent_encode_append(url.path_, std::string_view(&ch, 1), EncodeSet::c0_control);
        }
        break;

      case ParserState::query:
        // Matters under an override, since the other states set the query before coming here. Text
        // is appended, so a caller that wants to replace a query must empty it first.
        if (!url.query_) url.query_ = std::string();
        if ((!state_override && c == '#') || c == kEof) {
          if (c == '#') {
            url.fragment_ = std::string();
            state = ParserState::fragment;
          }
        } else {
          // Encoding per byte gives what encoding the whole query as UTF-8 would.
          const EncodeSet set = special ? EncodeSet::special_query : EncodeSet::query;
          // One stop byte is enough here, so "#" fills both places. Under an override it reaches
          // the encoding branch and becomes %23.
          const size_t run = plain_run(input, static_cast<size_t>(pointer), set, '#', '#');
          if (run > 0) {
            url.query_->append(input.substr(static_cast<size_t>(pointer), run));
            pointer += static_cast<std::ptrdiff_t>(run) - 1;
          } else {
            const char ch = static_cast<char>(c);
            percent_encode_append(*url.query_, std::string_view(&ch, 1), set);
          }
        }
        break;

      case ParserState::fragment:
        if (c != kEof) {
          if (!url.fragment_) url.fragment_ = std::string();
          // Nothing ends a fragment, so the whole rest is encoded in one step. The pointer is left
          // on the last byte and the increment takes it to the end.
          const size_t rest = size - static_cast<size_t>(pointer);
          percent_encode_append(*url.fragment_, input.substr(static_cast<size_t>(pointer)),
                                EncodeSet::fragment);
          pointer += static_cast<std::ptrdiff_t>(rest) - 1;
        }
        break;
    }
    // Stop once a step leaves the pointer on the end of input; a step that moved it
    // back gets the end again after the increment.
    if (pointer >= static_cast<std::ptrdiff_t>(size)) break;
  }
  return {};
}

// Like the two setters below, this does not build `href_`, so the URL must be serialized once its
// parts are in place. The scheme is stored as given and has to be in lower case to be recognized
// as special.
Url UrlParser::record(std::string_view scheme, bool opaque_path) {
  Url url;
  url.scheme_ = scheme;
  url.opaque_path_ = opaque_path;
  return url;
}

// Stores the text without encoding it, unlike Url::set_query.
void UrlParser::set_query(Url& url, std::optional<std::string> query) { url.query_ = std::move(query); }

void UrlParser::set_fragment(Url& url, std::optional<std::string> fragment) {
  url.fragment_ = std::move(fragment);
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
  Url url;
  if (auto status = UrlParser::run(input, base, url, std::nullopt); !status) {
    return fail(status.error());
  }
  url.serialize();
  return url;
}

Result<Url> Url::parse(std::string_view input, std::string_view base) {
  // The base is parsed first, so an invalid base fails the call even if `input` is absolute. Run
  // copies what it takes from the base, so the local object may go when this returns.
  auto base_url = parse(base);
  if (!base_url) return fail("invalid base URL: " + base_url.error().message);
  return parse(input, &*base_url);
}

void Url::serialize() {
  href_.clear();
  href_.reserve(scheme_.size() + path_.size() + 32);
  href_ += scheme_;
  href_ += ':';
  if (host_) {
    href_ += "//";
    if (includes_credentials()) {
      href_ += username_;
      if (!password_.empty()) {
        href_ += ':';
        href_ += password_;
      }
      href_ += '@';
    }
    href_ += *host_;
    if (port_) {
      href_ += ':';
      href_ += std::to_string(*port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
    // Without this a path starting with an empty segment would read as an authority.
    href_ += "/.";
  }
  href_ += path_;
  // Tests presence, not content: an empty query or fragment still writes its "?" or "#", although
  // search() and hash() return an empty string for it.
  if (query_) {
    href_ += '?';
    href_ += *query_;
  }
  if (fragment_) {
    href_ += '#';
    href_ += *fragment_;
  }
}

std::string Url::host() const {
  if (!host_) return {};
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_.value_or(std::string()); }

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }

std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = parse(path_);
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
    return scheme_ + "://" + host();
  }
  // Schemes not listed above, file among them, get the literal text "null".
  return "null";
}

void Url::set_query(std::optional<std::string_view> query) {
  // No value removes the query together with its "?", while an empty one leaves a bare "?" in
  // `href_`.
  if (!query) {
    query_.reset();
  } else {
    query_ = std::string();
    std::string storage;
    percent_encode_append(*query_, clean_input(*query, false, storage),
                          is_special() ? EncodeSet::special_query : EncodeSet::query);
  }
  serialize();
}

void Url::set_search(std::string_view search) {
  if (!search.empty() && search.front() == '?') search.remove_prefix(1);
  if (search.empty()) {
    set_query(std::nullopt);
  } else {
    set_query(search);
  }
}

void Url::set_hash(std::string_view hash) {
  // A lone "#" counts as empty and removes the fragment.
  if (!hash.empty() && hash.front() == '#') hash.remove_prefix(1);
  if (hash.empty()) {
    fragment_.reset();
  } else {
    fragment_ = std::string();
    std::string storage;
    percent_encode_append(*fragment_, clean_input(hash, false, storage), EncodeSet::fragment);
  }
  serialize();
}

void Url::set_username(std::string_view username) {
  // Credentials need a non-empty host to stand before and are not used with file, so in those
  // cases the call changes nothing.
  if (!host_ || host_->empty() || scheme_ == "file") return;
  // ":" and "@" are encoded and so cannot end the user name early. "%" is not in this set, so
  // "%41" is stored unchanged.
  username_ = percent_encode(username, EncodeSet::userinfo);
  serialize();
}

void Url::set_password(std::string_view password) {
  if (!host_ || host_->empty() || scheme_ == "file") return;
  // With an empty password, serialize leaves out the ":" as well.
  password_ = percent_encode(password, EncodeSet::userinfo);
  serialize();
}

}  // namespace corvane::url
