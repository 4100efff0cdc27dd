#include "lib/downloads/names.h"

#include "base/atomic_file.h"

namespace corvane::downloads {

namespace fs = std::filesystem;

namespace {

// Long enough for any real name, short enough that the numbered and partial forms stay
// below the 255 bytes file systems allow.
constexpr size_t kMaxNameBytes = 200;
// An extension longer than this is kept with the cut part of the name rather than saved.
constexpr size_t kMaxExtensionBytes = 16;

// The length of the character at `s[i]` when it is one that a file name must not hold:
// a C0 or C1 control, DEL, or a bidirectional mark or override (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069). 0 for any other byte.
size_t unwanted_at(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned b0 = byte(i);
  if (b0 < 0x20 || b0 == 0x7F) return 1;
  if (b0 == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) return 2;
  if (b0 == 0xD8 && byte(i + 1) == 0x9C) return 2;
  if (b0 == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0x8E || byte(i + 2) == 0x8F)) return 3;
  if (b0 == 0xE2 && byte(i + 1) == 0x80 && byte(i + 2) >= 0xAA && byte(i + 2) <= 0xAE) return 3;
  if (b0 == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9) return 3;
  return 0;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// Cuts `s` to at most `bytes` without splitting a UTF-8 sequence.
std::string cut_utf8(std::string s, size_t bytes) {
  if (s.size() <= bytes) return s;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
  return s;
}

// Where the extension starts ("." included); npos when the name has none.
size_t extension_start(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

void trim(std::string& s, bool dots_in_front) {
  size_t begin = 0;
  while (begin < s.size() && (is_space(s[begin]) || (dots_in_front && s[begin] == '.'))) ++begin;
  size_t end = s.size();
  while (end > begin && is_space(s[end - 1])) --end;
  s = s.substr(begin, end - begin);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::string name;
  for (size_t i = 0; i < suggested.size();) {
    if (const size_t skip = unwanted_at(suggested, i); skip > 0) {
      i += skip;
      continue;
    }
    const char c = suggested[i++];
    name += (c == '/' || c == '\\') ? '_' : c;
  }
  trim(name, true);
  if (name.size() > kMaxNameBytes) {
    const size_t dot = extension_start(name);
    const std::string extension =
        dot != std::string::npos && name.size() - dot <= kMaxExtensionBytes ? name.substr(dot) : "";
    name = cut_utf8(name.substr(0, name.size() - extension.size()), kMaxNameBytes - extension.size());
    trim(name, true);
    name += extension;
  }
  if (name.empty() || name.find_first_not_of('.') == std::string::npos) return "download";
  return name;
}

std::string numbered_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::string number = " (" + std::to_string(n) + ")";
  const size_t dot = extension_start(name);
  if (dot == std::string_view::npos) return std::string(name) + number;
  return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

std::optional<fs::path> xdg_download_dir(std::string_view user_dirs, const fs::path& home) {
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR";
  std::optional<fs::path> found;
  size_t line_start = 0;
  while (line_start < user_dirs.size()) {
    size_t line_end = user_dirs.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = user_dirs.size();
    std::string_view line = user_dirs.substr(line_start, line_end - line_start);
    line_start = line_end + 1;

    while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
    if (!line.starts_with("=")) continue;
    line.remove_prefix(1);
    while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
    if (!line.starts_with("\"")) continue;
    line.remove_prefix(1);
    const size_t close = line.find('"');
    if (close == std::string_view::npos) continue;
    const std::string_view value = line.substr(0, close);

    // The last assignment counts, as the desktop's own reader has it.
    found.reset();
    if (value.starts_with("$HOME") && (value.size() == 5 || value[5] == '/')) {
      std::string_view below_home = value.substr(5);
      if (!below_home.empty()) below_home.remove_prefix(1);
      found = (home / std::string(below_home)).lexically_normal();
    } else if (value.starts_with("/")) {
      found = fs::path(std::string(value)).lexically_normal();
    }
  }
  if (found && (*found / "").lexically_normal() == (home / "").lexically_normal()) return std::nullopt;
  return found;
}

std::optional<fs::path> download_directory(Platform platform, const PathEnvironment& env,
                                           const std::optional<std::string>& user_dirs) {
  const auto home = home_directory(env);
  if (!home) return std::nullopt;
  if (platform == Platform::Linux && user_dirs) {
    if (auto configured = xdg_download_dir(*user_dirs, *home)) return configured;
  }
  return *home / "Downloads";
}

std::optional<fs::path> download_directory() {
  const PathEnvironment env = PathEnvironment::current();
  std::optional<std::string> user_dirs;
  if (build_platform() == Platform::Linux) {
    if (auto root = xdg_config_root(env)) {
      if (auto text = read_file(*root / "user-dirs.dirs")) user_dirs = std::move(*text);
    }
  }
  return download_directory(build_platform(), env, user_dirs);
}

}  // namespace corvane::downloads
