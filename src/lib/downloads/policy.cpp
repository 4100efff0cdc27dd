/*
 * Stateless checks on one download: who started it, what its page load has already used, and what
 * room the disk has. The caller keeps the running PageDownloads totals and passes them in; nothing
 * here updates them.
 */
#include "lib/downloads/policy.h"

#include "lib/downloads/files.h"
#include "lib/host_classification.h"

namespace corvane::downloads {

bool download_origin_allowed(bool user_gesture, std::string_view page_url,
                             const std::optional<url::Url>& app_url) {
  if (user_gesture) return true;
  const Result<url::Url> page = url::Url::parse(page_url);
  return page && is_on_app_hosts(*page, app_url);
}

std::optional<std::string> page_cap_refusal(const PageDownloads& page,
                                            std::optional<uint64_t> expected_length) {
  if (page.count >= kMaxDownloadsPerPage)
    return "this page has already started " + std::to_string(kMaxDownloadsPerPage) + " downloads";
  // The first test keeps the unsigned subtraction from wrapping. With 3 GiB received, an expected
  // 1 GiB passes and one byte more is refused; an unknown length is judged only by the bytes
  // already received.
  if (page.bytes >= kMaxDownloadBytesPerPage ||
      (expected_length && *expected_length > kMaxDownloadBytesPerPage - page.bytes))
    return "this page's downloads would pass " + std::to_string(kMaxDownloadBytesPerPage >> 30) + " GiB";
  return std::nullopt;
}

bool past_page_byte_cap(const PageDownloads& page) { return page.bytes > kMaxDownloadBytesPerPage; }

bool leaves_free_space(uint64_t available, std::optional<uint64_t> expected_length) {
  if (available < kFreeSpaceFloor) return false;
  // The floor fits into `available` by now, so this cannot wrap: 5 GiB free admits up to 4 GiB.
  return !expected_length || *expected_length <= available - kFreeSpaceFloor;
}

bool is_stale_partial_download(std::string_view file_name, bool regular_file, std::chrono::seconds age) {
  return regular_file && age >= kStalePartialAge && is_partial_download_name(file_name);
}

}  // namespace corvane::downloads
