#pragma once
// Test material for the updater: scratch directories, minisign keys and signatures made
// with the real minisign tool, and tar.gz packages made with tar or with libarchive's
// writer (for entries tar refuses to write).

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace corvane::updater::testing {

using corvane::testing::ScratchDir;

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);
std::string base64(const std::string& bytes);
// Runs a shell command; throws when it fails.
void run(const std::string& command);

// A minisign key pair without a password, made by `minisign -G -W`.
class SigningKey {
 public:
  explicit SigningKey(const std::filesystem::path& dir);
  // The "pubkey" setting: base64 of the whole public-key file.
  std::string pubkey() const;
  std::filesystem::path public_key_file() const { return dir_ / "key.pub"; }
  std::filesystem::path secret_key_file() const { return dir_ / "key.sec"; }
  // The feed's "signature" value for `data`: base64 of the whole signature file.
  // `legacy` signs with the pure "Ed" algorithm instead of the prehashed "ED".
  std::string sign(const std::string& data, const std::string& trusted_comment, bool legacy = false) const;

 private:
  std::filesystem::path dir_;
};

struct TarEntry {
  enum Kind { File, Directory, Symlink, Hardlink } kind = File;
  std::string path;
  std::string content;  // file content, or the link target
};

// A gzip-compressed tar written entry by entry, names taken as given.
std::string make_tar_gz(const std::vector<TarEntry>& entries);
// A gzip-compressed tar of `dir`'s content under the top directory `top`, made by tar.
std::string tar_directory(const std::filesystem::path& dir, const std::string& top);

}  // namespace corvane::updater::testing
