#pragma once
// Which downloads the shell accepts. Pure decisions from what the engine reports (a user
// gesture, the page the webview committed) and from numbers: a page may not start
// downloads on its own unless it is the app's, a page load may not fill the disk, and no
// download may leave the download folder's disk almost full.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace corvane::downloads {

// Downloads one page load may start, and the bytes they may bring in all together.
inline constexpr unsigned kMaxDownloadsPerPage = 20;
inline constexpr uint64_t kMaxDownloadBytesPerPage = uint64_t{4} << 30;
// The free space a download must leave on the download folder's disk.
inline constexpr uint64_t kFreeSpaceFloor = uint64_t{1} << 30;
// A partial file this old is not a running download's.
inline constexpr std::chrono::hours kStalePartialAge{24};

// A download came from the user's click or key press (as the engine reports it for the
// navigation that led to it), or from a webview whose committed page is on the app's hosts.
bool download_origin_allowed(bool user_gesture, std::string_view page_url,
                             const std::optional<url::Url>& app_url);

// What one page load has downloaded so far.
struct PageDownloads {
  unsigned count = 0;  // downloads started
  uint64_t bytes = 0;  // bytes received by all of them
};

// Why one more download of `expected_length` bytes (when known) would take the page load
// past its caps; nullopt when it may start.
std::optional<std::string> page_cap_refusal(const PageDownloads& page,
                                            std::optional<uint64_t> expected_length);

// The page load's downloads have received more than they may.
bool past_page_byte_cap(const PageDownloads& page);

// Starting a download of `expected_length` bytes (when known) leaves at least the floor free
// of `available` bytes.
bool leaves_free_space(uint64_t available, std::optional<uint64_t> expected_length);

// A leftover of the shell's own: a regular file named as the shell names partial files
// (is_partial_download_name) and last written at least kStalePartialAge ago.
bool is_stale_partial_download(std::string_view file_name, bool regular_file, std::chrono::seconds age);

}  // namespace corvane::downloads
