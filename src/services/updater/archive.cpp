/*
 * Unpacks a gzip-compressed tar into a directory and records, from the same bytes, what the paths
 * in it ought to hold. extract_bundle enters the destination through WorkingDirectory and takes
 * the entries in turn: below_top strips or refuses the path, libarchive's disk writer writes the
 * entry, ContentDigest hashes its blocks, and record stores the result under the normalised path.
 * The working directory changes for the whole process meanwhile, so other threads must not rely on
 * relative paths during the call. A failure leaves what was already written in the destination.
 */
#include "services/updater/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace corvane::updater {
namespace {

struct ReaderDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// libarchive's secure-extraction checks (no "..", no absolute paths, nothing through a
// symbolic link) work on paths relative to the working directory, so extraction runs
// with the working directory set to the destination. The working directory belongs to
// the whole process: extractions take turns, and it is restored afterwards.
class WorkingDirectory {
 public:
  // The lock is taken before the directory is touched and, being a member, is released only after
  // the destructor body has gone back. When a step fails the object still exists, so status() must
  // be checked before anything is written.
  explicit WorkingDirectory(const std::filesystem::path& dir) : lock_(mutex()) {
    saved_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved_ < 0)
      status_ = fail(std::string("cannot open the working directory: ") + std::strerror(errno));
    else if (::chdir(dir.c_str()) != 0)
      status_ = fail("cannot enter " + dir.string() + ": " + std::strerror(errno));
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory() {
    if (saved_ < 0) return;
    // A failed return leaves later relative paths resolving inside the destination,
    // which the caller removes; there is nothing better to do about it here.
    [[maybe_unused]] int restored = ::fchdir(saved_);
    ::close(saved_);
  }

  const Status& status() const { return status_; }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }

  std::unique_lock<std::mutex> lock_;
  int saved_ = -1;
  Status status_;
};

bool has_dot_dot(std::string_view path) {
  while (!path.empty()) {
    size_t slash = path.find('/');
    // Only a whole component counts: "a/../b" is refused, "a/..b" is not.
    if (path.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

// The path below the top directory, or nullopt for the top directory itself.
Result<std::optional<std::string>> below_top(std::string_view path, std::string_view entry) {
  if (path.starts_with('/'))
    return fail("refusing to unpack `" + std::string(entry) + "`: it has an absolute path");
  size_t slash = path.find('/');
  if (slash == std::string_view::npos) return std::optional<std::string>();
  // For "App//lib/x" this is "/lib/x"; the extra slash has to go as well, or the remaining path
  // would be absolute.
  std::string_view rest = path.substr(slash + 1);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return std::optional<std::string>();
  if (has_dot_dot(rest))
    return fail("refusing to unpack `" + std::string(entry) + "`: its path leaves the bundle through `..`");
  return std::optional<std::string>(std::string(rest));
}

// The path as the file system names it: no empty or "." components, no trailing slash.
std::string normal_path(std::string_view path) {
  std::string normal;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // "lib/./data.txt/" becomes "lib/data.txt" and "." becomes "", so different spellings of a
    // path share one key.
    if (!part.empty() && part != ".") normal += (normal.empty() ? "" : "/") + std::string(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return normal;
}

// Adds `entry` at `path` with the directories the writer makes above it. (The writer
// replaces only an empty directory by something else, so nothing below is lost.)
void record(BundleContents& contents, const std::string& path, BundleEntry entry) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    contents.try_emplace(path.substr(0, slash), BundleEntry{BundleEntry::Kind::Directory, "", ""});
  // Assigned rather than emplaced, so a repeated path takes the later entry, while the loop above
  // leaves entries already known alone.
  contents[path] = std::move(entry);
}

// The SHA-256 of a file's content as it is written, holes of sparse files included.
class ContentDigest {
 public:
  ContentDigest() { crypto_hash_sha256_init(&state_); }
  void add(const void* data, size_t size, int64_t offset) {
    fill_to(offset);
    crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(data), size);
    length_ += static_cast<int64_t>(size);
  }
  // Ends the hash, so it may be called only once. `size` covers a hole at the end of the file that
  // no block reported; a size already reached adds nothing.
  std::string finish(int64_t size) {
    fill_to(size);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state_, digest);
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    return sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  }

 private:
  // Hashes a gap as zeros, which is how a hole reads back. After 10 bytes, a block at offset 5000
  // first adds 4990 zeros, as 4096 and then 894. Blocks must therefore arrive in rising order.
  void fill_to(int64_t offset) {
    static constexpr unsigned char kZeros[4096] = {};
    while (length_ < offset) {
      const int64_t step = std::min<int64_t>(offset - length_, sizeof kZeros);
      crypto_hash_sha256_update(&state_, kZeros, static_cast<unsigned long long>(step));
      length_ += step;
    }
  }

  crypto_hash_sha256_state state_{};
  int64_t length_ = 0;
};

std::string reader_error(archive* a) {
  const char* text = archive_error_string(a);
  return std::string("failed to read the update package: ") + (text ? text : "unknown error");
}

}  // namespace

Result<BundleContents> extract_bundle(std::string_view package, const std::filesystem::path& destination) {
  std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
  std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
  if (!reader || !writer) return fail("cannot set up the archive reader");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                        ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK)
    return fail(reader_error(reader.get()));

  WorkingDirectory cwd(destination);
  if (!cwd.status()) return fail(cwd.status().error());

  BundleContents contents;
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // libarchive's codes fall as severity rises, so this stops on failures and lets warnings pass;
    // the later checks read the same way.
    if (rc < ARCHIVE_WARN) return fail(reader_error(reader.get()));
    const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    auto path = below_top(name, name);
    if (!path) return fail(path.error());
    if (!*path) continue;
    archive_entry_copy_pathname(entry, (*path)->c_str());
    const std::string key = normal_path(**path);
    std::optional<BundleEntry> linked;
    if (const char* link = archive_entry_hardlink(entry)) {
      // A hardlink names its target by the path in the archive, so the first component has to go
      // here too, or the link would miss the file already unpacked.
      auto target = below_top(link, name);
      if (!target) return fail(target.error());
      if (!*target) return fail("refusing to unpack `" + name + "`: it links to the bundle's top directory");
      archive_entry_copy_hardlink(entry, (*target)->c_str());
      // Takes the target's record, because a hardlink entry normally brings no data and the digest
      // below would be that of empty content.
      if (auto it = contents.find(normal_path(**target)); it != contents.end()) linked = it->second;
    }
    auto unpack_failure = [&](archive* a) {
      const char* text = archive_error_string(a);
      return fail("failed to unpack `" + name + "` into `" + (destination / **path).string() +
                  "`: " + (text ? text : "unknown error"));
    };
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) return unpack_failure(writer.get());
    ContentDigest digest;
    // Entries of known zero size, such as folders and links, have no blocks to fetch; when the
    // size is not set, only reading can tell.
    if (archive_entry_size_is_set(entry) == 0 || archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        rc = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (rc == ARCHIVE_EOF) break;
        if (rc < ARCHIVE_WARN) return fail(reader_error(reader.get()));
        if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
          return unpack_failure(writer.get());
        // Hashed after the write has succeeded and before the next read, which may reuse the
        // block's memory.
        digest.add(block, size, offset);
      }
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) return unpack_failure(writer.get());
    // A path such as "App/." is the top directory itself: it has been applied to the destination
    // but has no key to record.
    if (key.empty()) continue;
    if (linked) {
      record(contents, key, *linked);
    } else if (archive_entry_filetype(entry) == AE_IFDIR) {
      record(contents, key, BundleEntry{BundleEntry::Kind::Directory, "", ""});
    } else if (archive_entry_filetype(entry) == AE_IFLNK) {
      const char* text = archive_entry_symlink(entry);
      // Kept whole, unlike a hardlink's target: a relative symlink is resolved from where the link
      // sits, not from the archive's root.
      record(contents, key, BundleEntry{BundleEntry::Kind::Symlink, "", text ? text : ""});
    } else {
      record(contents, key,
             BundleEntry{BundleEntry::Kind::File, digest.finish(archive_entry_size(entry)), ""});
    }
  }
  // The writer puts off some directory times and permissions until the close and applies them by
  // relative path, so this must run while `cwd` is still in force.
  if (archive_write_close(writer.get()) < ARCHIVE_WARN) {
    const char* text = archive_error_string(writer.get());
    return fail(std::string("failed to finish unpacking: ") + (text ? text : "unknown error"));
  }
  return contents;
}

}  // namespace corvane::updater
