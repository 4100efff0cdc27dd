/*
 * Builds the inputs that the updater tests feed to the code under test: files on disk, minisign
 * keys and signatures, and gzip-compressed tars. External tools run through one helper that turns
 * a non-zero exit into an exception, so a failed minisign or tar stops a test at its cause. The
 * signing class holds only a directory: its keys, the data being signed and the signature are
 * files with fixed names in it, so each signing overwrites the files of the one before. Binary
 * data travels as std::string throughout.
 */
#include "fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvane::updater::testing {
namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a terminating NUL: 3 bytes give 5, of which the 4 characters are
  // kept.
  out.resize(out.size() - 1);
  return out;
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

SigningKey::SigningKey(const fs::path& dir) : dir_(dir) {
  fs::create_directories(dir);
  // -W leaves out the password, so nothing prompts, and -f replaces a pair already in the
  // directory. Paths stand unescaped between single quotes, so they must not contain one.
  run("minisign -G -W -f -p '" + (dir / "key.pub").string() + "' -s '" + (dir / "key.sec").string() +
      "' >/dev/null 2>&1");
}

std::string SigningKey::pubkey() const { return base64(read_text(dir_ / "key.pub")); }

std::string SigningKey::sign(const std::string& data, const std::string& trusted_comment, bool legacy) const {
  const fs::path file = dir_ / "package";
  write_text(file, data);
  // With the previous signature gone, the read below cannot return a stale one.
  fs::remove(dir_ / "package.minisig");
  run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + (dir_ / "key.sec").string() + "' -m '" +
      file.string() + "' -t '" + trusted_comment + "' >/dev/null 2>&1 </dev/null");
  return base64(read_text(dir_ / "package.minisig"));
}

std::string make_tar_gz(const std::vector<TarEntry>& entries) {
  std::string out;
  archive* writer = archive_write_new();
  archive_write_set_format_pax_restricted(writer);
  archive_write_add_filter_gzip(writer);
  // libarchive hands over compressed blocks and expects the number of bytes taken in return; the
  // sink is `out`, which must outlive the close.
  archive_write_open(
      writer, &out, nullptr,
      [](archive*, void* sink, const void* data, size_t size) -> la_ssize_t {
        static_cast<std::string*>(sink)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.kind) {
      case TarEntry::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // A tar header carries the length, so it has to be set before the header is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case TarEntry::Directory:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case TarEntry::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case TarEntry::Hardlink:
        // A hardlink is a regular entry with a link target; no size is set and no data follows.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
    }
    archive_write_header(writer, entry);
    if (e.kind == TarEntry::File) archive_write_data(writer, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the rest of the gzip stream into `out`, which is incomplete until then.
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

std::string tar_directory(const fs::path& dir, const std::string& top) {
  ScratchDir staging;
  fs::copy(dir, staging.path() / top, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const fs::path archive_path = staging.path() / "package.tar.gz";
  // -C makes the entry names start with `top`. The archive lies beside that directory, so tar does
  // not pack its own output.
  run("tar czf '" + archive_path.string() + "' -C '" + staging.path().string() + "' '" + top + "'");
  return read_text(archive_path);
}

}  // namespace corvane::updater::testing
