// Where downloads land and under which names.

#include "lib/downloads/names.h"

#include <gtest/gtest.h>

namespace corvane::downloads {
namespace {

namespace fs = std::filesystem;

// Path separators turn into underscores before leading dots and spaces are stripped, so
// "../../etc/passwd" becomes ".._.._etc_passwd" and then "_.._etc_passwd". Control and
// text-direction characters are dropped without a substitute, and a name with nothing left becomes
// "download". Some literals are split in two because a hex escape would otherwise swallow a
// following letter such as "f" or "b".
TEST(DownloadNames, SuggestedNamesAreMadeSafe) {
  const std::string long_stem(300, 'a');
  std::string long_utf8;
  // Each character takes two bytes, so the text is 300 bytes long. With ".txt" kept, 196 bytes
  // remain for the stem, which is 98 whole characters.
  for (int i = 0; i < 150; ++i) long_utf8 += "\xC3\xA9";  // é
  const struct {
    std::string suggested;
    std::string expected;
  } rows[] = {
      {"report.csv", "report.csv"},
      {"R\xC3\xA9sum\xC3\xA9 2024.pdf", "R\xC3\xA9sum\xC3\xA9 2024.pdf"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"..\\..\\boot.ini", "_.._boot.ini"},
      {".bashrc", "bashrc"},
      {" . .hidden.txt  ", "hidden.txt"},
      {"a\nb\tc\x7f\x01.csv", "abc.csv"},
      {"x\xC2\x85y.txt", "xy.txt"},  // C1 control (NEL)
      {"invoice\xE2\x80\xAE"
       "fdp.exe",
       "invoicefdp.exe"},  // right-to-left override
      {"a\xE2\x81\xA6"
       "b\xE2\x80\x8F"
       "c",
       "abc"},  // isolate, right-to-left mark
      {"", "download"},
      {"...", "download"},
      {"\x01\x02", "download"},
      {long_stem + ".csv", std::string(196, 'a') + ".csv"},
      {long_utf8 + ".txt", long_utf8.substr(0, 196) + ".txt"},
      {long_stem + "." + std::string(40, 'x'), std::string(200, 'a')},
  };
  for (const auto& row : rows) {
    const std::string safe = safe_download_name(row.suggested);
    EXPECT_EQ(safe, row.expected) << testing::PrintToString(row.suggested);
    // The limit counts bytes, not characters. A short extension survives the cut, 196 + 4 = 200,
    // while the 40-letter one is given up and the stem fills all 200.
    EXPECT_LE(safe.size(), 200u);
  }
}

TEST(DownloadNames, TakenNamesAreNumberedBeforeTheExtension) {
  const struct {
    std::string name;
    // Zero means the name is still free and comes back unchanged. Only the last extension counts,
    // so "archive.tar.gz" is numbered before ".gz".
    unsigned n;
    std::string expected;
  } rows[] = {
      {"report.csv", 0, "report.csv"},
      {"report.csv", 1, "report (1).csv"},
      {"report.csv", 12, "report (12).csv"},
      {"README", 2, "README (2)"},
      {"archive.tar.gz", 1, "archive.tar (1).gz"},
      {"download", 1, "download (1)"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(numbered_name(row.name, row.n), row.expected) << row.name << " " << row.n;
}

// The last valid assignment wins, and ".." is resolved, so "$HOME/a/../b" gives "/home/ana/b". A
// relative path, an open quote, a commented line or a key that merely starts alike gives no
// folder, and "$HOMEWORK" is not read as "$HOME" with more text.
TEST(DownloadFolder, XdgDownloadDirIsReadAsTheDesktopDoes) {
  const fs::path home = "/home/ana";
  const struct {
    std::string user_dirs;
    std::optional<fs::path> expected;
  } rows[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ana/Downloads"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9"
       "chargements\"\n",
       "/home/ana/T\xC3\xA9l\xC3\xA9"
       "chargements"},
      {"  XDG_DOWNLOAD_DIR = \"/data/incoming/\"", "/data/incoming/"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a/../b\"", "/home/ana/b"},
      {"XDG_DOWNLOAD_DIR=\"/first\"\nXDG_DOWNLOAD_DIR=\"/second\"\n", "/second"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},  // disabled: set to the home folder
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/home/ana\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},  // relative
      {"XDG_DOWNLOAD_DIR=\"$HOMEWORK/x\"\n", std::nullopt},
      {"# XDG_DOWNLOAD_DIR=\"/x\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR_OLD=\"/x\"\nXDG_DOWNLOADS=\"/y\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/unterminated\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(xdg_download_dir(row.user_dirs, home), row.expected) << row.user_dirs;
}

TEST(DownloadFolder, PlatformsAndFallbacks) {
  PathEnvironment env;
  env.home = "/home/ana";
  const std::optional<std::string> configured = "XDG_DOWNLOAD_DIR=\"$HOME/In\"\n";
  const std::optional<std::string> disabled = "XDG_DOWNLOAD_DIR=\"$HOME/\"\n";
  EXPECT_EQ(download_directory(Platform::Linux, env, configured), fs::path("/home/ana/In"));
  EXPECT_EQ(download_directory(Platform::Linux, env, disabled), fs::path("/home/ana/Downloads"));
  EXPECT_EQ(download_directory(Platform::Linux, env, std::nullopt), fs::path("/home/ana/Downloads"));
  EXPECT_EQ(download_directory(Platform::MacOS, env, configured), fs::path("/home/ana/Downloads"));
  // Without a home folder there is no answer, even though a setting is present; a disabled or
  // absent setting, in contrast, falls back to "Downloads" in the home folder.
  EXPECT_EQ(download_directory(Platform::Linux, PathEnvironment{}, configured), std::nullopt);
}

}  // namespace
}  // namespace corvane::downloads
