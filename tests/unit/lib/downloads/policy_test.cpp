// Which downloads the shell accepts.

#include "lib/downloads/policy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/downloads/files.h"
#include "lib/downloads/names.h"

namespace corvane::downloads {
namespace {

namespace fs = std::filesystem;

// A click allows a page with any address in this table, even an empty one. Without a click the
// page must use https and be on the app's host or one of its relatives;
// "app.corvane.com.evil.example" only begins like the app's host and is turned down.
TEST(DownloadPolicy, APageNeedsAClickUnlessItIsTheApps) {
  const std::optional<url::Url> app_url = *url::Url::parse("https://app.corvane.com/");
  const struct {
    bool gesture;
    std::string page;
    bool allowed;
  } rows[] = {
      {false, "https://app.corvane.com/reports", true},
      {false, "https://corvane.com/", true},
      {false, "https://www.corvane.com/x", true},
      {false, "http://app.corvane.com/", false},
      {false, "https://app.corvane.com.evil.example/", false},
      {false, "https://whop.com/checkout", false},
      {false, "", false},
      {false, "about:blank", false},
      {true, "https://elsewhere.example/", true},
      {true, "", true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(download_origin_allowed(row.gesture, row.page, app_url), row.allowed)
        << row.gesture << " " << row.page;
  // When the app's address is unknown, no page can count as the app's, so a click is required.
  EXPECT_FALSE(download_origin_allowed(false, "https://app.corvane.com/", std::nullopt));
}

TEST(DownloadPolicy, CapsAndTheFreeSpaceFloor) {
  constexpr uint64_t GiB = uint64_t{1} << 30;
  // The first pair is what the page has already started and received. With 3 GiB received, another
  // 1 GiB reaches the cap exactly and passes, and one byte more is refused. A page already at 4
  // GiB may start nothing, even when no length is known.
  const struct {
    PageDownloads page;
    std::optional<uint64_t> length;
    bool refused;
  } caps[] = {
      {{0, 0}, std::nullopt, false}, {{19, 4 * GiB - 1}, std::nullopt, false},
      {{20, 0}, std::nullopt, true}, {{0, 4 * GiB}, std::nullopt, true},
      {{0, 3 * GiB}, GiB, false},    {{0, 3 * GiB}, GiB + 1, true},
      {{0, 0}, UINT64_MAX, true},
  };
  for (const auto& row : caps)
    EXPECT_EQ(page_cap_refusal(row.page, row.length).has_value(), row.refused)
        << row.page.count << " " << row.page.bytes << " " << row.length.value_or(0);
  // A running download may reach 4 GiB exactly; only the byte after that is past the cap.
  EXPECT_FALSE(past_page_byte_cap({1, 4 * GiB}));
  EXPECT_TRUE(past_page_byte_cap({1, 4 * GiB + 1}));

  // At least 1 GiB must remain after the download: 3 GiB free less 2 GiB leaves just that, and one
  // byte more does not. An unknown length is judged by the present free space alone.
  const struct {
    uint64_t available;
    std::optional<uint64_t> length;
    bool leaves;
  } space[] = {
      {GiB, std::nullopt, true},       {GiB - 1, std::nullopt, false}, {0, std::nullopt, false},
      {3 * GiB, 2 * GiB, true},        {3 * GiB, 2 * GiB + 1, false},  {GiB, 0, true},
      {UINT64_MAX, UINT64_MAX, false},
  };
  for (const auto& row : space)
    EXPECT_EQ(leaves_free_space(row.available, row.length), row.leaves)
        << row.available << " " << row.length.value_or(0);
}

TEST(DownloadPolicy, OnlyTheShellsOwnOldPartialFilesAreStale) {
  using std::chrono::hours;
  const struct {
    // The name between the first dot and the eight-character part must not be empty or begin with
    // a dot, which rules out ".abcd1234.part" and "..x.abcd1234.part".
    std::string name;
    bool regular;
    // Exactly 24 hours is old enough, 23 is not.
    std::chrono::seconds age;
    bool stale;
  } rows[] = {
      {".report.csv.abcd1234.part", true, hours(24), true},
      {".r.00000000.part", true, hours(100), true},
      {".report.csv.abcd1234.part", true, hours(23), false},
      {".report.csv.abcd1234.part", false, hours(48), false},
      {"..x.abcd1234.part", true, hours(48), false},
      {"..abcd1234.part", true, hours(48), false},
      {".report.csv.abcd-234.part", true, hours(48), false},
      {".report.csv.abcd12345.part", true, hours(48), false},
      {".report.csvabcd1234.part", true, hours(48), false},
      {".report.csv.abcd1234.PART", true, hours(48), false},
      {".abcd1234.part", true, hours(48), false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(is_stale_partial_download(row.name, row.regular, row.age), row.stale) << row.name;
  // This ties the code that makes partial names to the code that recognises them. If either
  // changed its pattern alone, leftovers would no longer be swept up.
  auto made = partial_download_path(fs::temp_directory_path(), safe_download_name(".odd name.tar.gz"));
  ASSERT_TRUE(made);
  EXPECT_TRUE(is_partial_download_name(made->filename().string())) << *made;
}

}  // namespace
}  // namespace corvane::downloads
