// Fuzzes unpacking an update package (tar.gz bytes). Each input unpacks into a fresh
// scratch folder at the bottom of a chain of guard folders; whatever an entry does ("..",
// absolute paths, links), nothing may appear in the guards, and the scratch folder is
// removed again before the next input.
//
// Input: one mode byte, then the package. With the mode's low bit set the rest is a plain
// tar that is gzip-compressed here first, so that mutations reach the tar entries instead
// of breaking the compressed stream; otherwise the rest is the package as downloaded.

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "services/updater/archive.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGuardDepth = 4;

struct Sandbox {
  fs::path root;     // the top guard
  fs::path scratch;  // root/g/g/g/scratch

  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "corvane-archive-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root = pattern;
    fs::path guard = root;
    for (int i = 1; i < kGuardDepth; ++i) guard /= "g";
    fs::create_directories(guard);
    scratch = guard / "scratch";
  }
  ~Sandbox() {
    std::error_code ignored;
    make_removable(root);
    fs::remove_all(root, ignored);
  }

  // An entry may have unpacked a folder without write or search rights for its owner.
  static void make_removable(const fs::path& dir) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    ::chmod(dir.c_str(), 0700);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) make_removable(entry.path());
  }

  // Only the guard chain may exist outside the scratch folder.
  bool nothing_outside() const {
    fs::path guard = root;
    for (int i = 0; i < kGuardDepth; ++i) {
      const fs::path expected = i + 1 < kGuardDepth ? guard / "g" : scratch;
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(guard, error)) {
        if (entry.path() != expected) {
          std::fprintf(stderr, "unpacked outside the destination: %s\n", entry.path().c_str());
          return false;
        }
      }
      if (error) return false;
      guard = expected;
    }
    return true;
  }

  void clear_scratch() const {
    std::error_code ignored;
    make_removable(scratch);
    fs::remove_all(scratch, ignored);
    if (fs::exists(fs::symlink_status(scratch))) std::abort();
  }
};

// `bytes` as the one member of a gzip stream.
std::string gzip(std::string_view bytes) {
  std::string out(bytes.size() + 1024, '\0');
  size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_raw(writer);
  archive_write_set_bytes_in_last_block(writer, 1);
  if (archive_write_open_memory(writer, out.data(), out.size(), &used) != ARCHIVE_OK) std::abort();
  archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  if (archive_write_header(writer, entry) != ARCHIVE_OK) std::abort();
  if (!bytes.empty() && archive_write_data(writer, bytes.data(), bytes.size()) < 0) std::abort();
  archive_entry_free(entry);
  if (archive_write_close(writer) != ARCHIVE_OK) std::abort();
  archive_write_free(writer);
  out.resize(used);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sandbox sandbox;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string package = (data[0] & 1) != 0 ? gzip(rest) : std::string(rest);
  fs::create_directory(sandbox.scratch);
  (void)corvane::updater::extract_bundle(package, sandbox.scratch);
  if (!sandbox.nothing_outside()) std::abort();
  sandbox.clear_scratch();
  return 0;
}
