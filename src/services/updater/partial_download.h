#pragma once
// A package download that breaks off keeps what it received in the cache directory, so
// that the next pass asks the server only for the rest. There is one partial at a time:
// its files are named from the package URL and signature, and the partials of any other
// package are removed when a download starts. The files are the user's alone (0600) and
// are never opened through a symbolic link.
//
// A partial is kept only with the validator (a strong ETag or a Last-Modified date) the
// server gave for it, so that a resumed request can ask for the rest of that very file
// (If-Range) and gets the whole new file otherwise.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "net/http.h"

namespace corvane::updater {

class PartialDownload {
 public:
  // The partial for this package in `directory`, created when missing; partials of other
  // packages there are removed. nullopt when the directory cannot be used: the download
  // then lives in memory only.
  static std::optional<PartialDownload> open(const std::filesystem::path& directory, std::string_view url,
                                             std::string_view signature);

  PartialDownload(PartialDownload&& other) noexcept;
  PartialDownload& operator=(PartialDownload&&) = delete;
  PartialDownload(const PartialDownload&) = delete;
  ~PartialDownload();

  struct Kept {
    std::string bytes;
    std::string validator;
  };
  // What an earlier pass received, with its validator; nullopt when nothing usable is kept.
  std::optional<Kept> kept() const;

  // Starts a new body served with `validator`: drops what was kept. With an empty
  // validator nothing of the new body is kept, since a resume could not be checked.
  void restart(const std::string& validator);
  // Goes on after the kept bytes.
  void resume();
  // Appends received bytes; a failed write stops the keeping and removes the files.
  void append(std::string_view bytes);
  // Removes the files: the download is complete, or its bytes are not to be trusted.
  void discard();

  const std::filesystem::path& data_path() const { return data_; }

 private:
  PartialDownload(std::filesystem::path data, std::filesystem::path validator)
      : data_(std::move(data)), validator_(std::move(validator)) {}
  void close();

  std::filesystem::path data_;
  std::filesystem::path validator_;
  int fd_ = -1;
};

// The validator of a response for If-Range: its ETag unless weak, else its Last-Modified
// date, else "".
std::string range_validator(const net::ResponseHead& head);

// The first byte position of a Content-Range value ("bytes 600-999/1000"); nullopt when
// the value is not a byte range.
std::optional<uint64_t> content_range_start(std::string_view value);

}  // namespace corvane::updater
