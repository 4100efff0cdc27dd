/*
 * Packs a bundle folder into a gzip-compressed tar with libarchive. write_package lists the
 * folder, opens the output, then hands the top folder and each listed path to add_entry, which
 * writes a header and, for a file, its content. They share one archive handle, so entries land in
 * call order, and the first failure ends the run. Closing comes last, because the end of the
 * archive is written only then.
 */
#include "release/package_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace corvane::release {
namespace fs = std::filesystem;
namespace {

struct ArchiveFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Every path below `dir`, relative to it, in name order (parents before their content).
Result<std::vector<fs::path>> sorted_entries(const fs::path& dir) {
  std::vector<fs::path> paths;
  std::error_code error;
  // A failed step sets error and ends the loop, so a partial listing is not taken for a full one.
  // Links to folders are listed but not entered.
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    paths.push_back(it->path().lexically_relative(dir));
  if (error) return fail("cannot list " + dir.string() + ": " + error.message());
  // Paths compare part by part, not as plain text: a/b sorts before a-b, although '-' comes before
  // '/' in ASCII.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The mode an entry is written with, whatever the build machine's file mask made of it:
// folders and programs (files with an execute bit) 0755, other files 0644, links 0777.
mode_t normalized_mode(mode_t mode) {
  // The type bits stay, since libarchive takes the entry's kind from them. A file of 0640 becomes
  // 0644, one of 0710 becomes 0755.
  const mode_t type = mode & S_IFMT;
  if (S_ISLNK(mode)) return type | 0777;
  if (S_ISDIR(mode) || (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return type | 0755;
  return type | 0644;
}

Status add_entry(archive* out, const fs::path& source, const fs::path& name) {
  // lstat describes a link itself; stat would describe its target and lose the link.
  struct stat info {};
  if (::lstat(source.c_str(), &info) != 0)
    return fail("cannot read " + source.string() + ": " + std::strerror(errno));
  std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_mode(entry.get(), normalized_mode(info.st_mode));
  archive_entry_set_mtime(entry.get(), info.st_mtime, 0);
  archive_entry_set_uid(entry.get(), 0);
  archive_entry_set_gid(entry.get(), 0);
  std::string content;
  if (S_ISLNK(info.st_mode)) {
    std::error_code error;
    const fs::path target = fs::read_symlink(source, error);
    if (error) return fail("cannot read the link " + source.string() + ": " + error.message());
    archive_entry_set_symlink(entry.get(), target.c_str());
  } else if (S_ISREG(info.st_mode)) {
    std::ifstream in(source, std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return fail("cannot read " + source.string());
    // The tar header holds the size and goes out before the content, so the whole file is read
    // first.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
  } else if (!S_ISDIR(info.st_mode)) {
    return fail(source.string() + " is neither a file, a folder nor a link, so it cannot go into a package");
  }
  if (archive_write_header(out, entry.get()) != ARCHIVE_OK) return fail(archive_error_string(out));
  if (!content.empty() && archive_write_data(out, content.data(), content.size()) < 0)
    return fail(archive_error_string(out));
  return {};
}

}  // namespace

Status write_package(const fs::path& bundle_dir, const fs::path& output) {
  // A path with a trailing slash has an empty filename: for build/Corvane/ the parent path is
  // build/Corvane, which gives Corvane.
  const fs::path top =
      bundle_dir.filename().empty() ? bundle_dir.parent_path().filename() : bundle_dir.filename();
  auto entries = sorted_entries(bundle_dir);
  if (!entries) return fail(entries.error());
  std::unique_ptr<archive, ArchiveFree> out(archive_write_new());
  archive_write_set_format_pax_restricted(out.get());
  archive_write_add_filter_gzip(out.get());
  // No name or time stamp in the gzip header, for the same bytes on every run.
  archive_write_set_filter_option(out.get(), "gzip", "timestamp", nullptr);
  if (archive_write_open_filename(out.get(), output.c_str()) != ARCHIVE_OK)
    return fail("cannot write " + output.string() + ": " + archive_error_string(out.get()));
  if (Status added = add_entry(out.get(), bundle_dir, top); !added) return added;
  for (const auto& name : *entries)
    if (Status added = add_entry(out.get(), bundle_dir / name, top / name); !added) return added;
  // Closing flushes buffered data and can still fail. The deleter drops its result, so the close
  // is made and checked here.
  if (archive_write_close(out.get()) != ARCHIVE_OK)
    return fail("cannot finish " + output.string() + ": " + archive_error_string(out.get()));
  return {};
}

}  // namespace corvane::release
