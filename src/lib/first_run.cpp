/*
 * Points the main window at the configured greeting page on a first launch and leaves a marker so
 * that later launches skip it. apply_first_run decides from two files in the configuration
 * directory, and first_run_url checks and builds the address. A rejected address leaves the start
 * page as it was.
 */
#include "lib/first_run.h"

#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "lib/host_classification.h"
#include "services/window_state/state_file.h"
#include "url/form_urlencoded.h"

namespace corvane {
namespace fs = std::filesystem;

namespace {

// A failed metadata query counts as absence.
bool exists_quietly(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

std::string_view utm_medium(Platform platform) { return platform == Platform::MacOS ? "mac" : "linux"; }

std::optional<url::Url> first_run_url(const AppConfig& config, const std::optional<url::Url>& app_url,
                                      Platform platform) {
  const std::optional<std::string> candidate = config.first_run_candidate();
  if (!candidate) return std::nullopt;
  Result<url::Url> parsed = url::Url::parse(*candidate);
  // https is tested separately because is_internal_url also accepts about, blob and data URLs.
  if (!parsed || parsed->scheme() != "https" || !is_internal_url(*parsed, app_url)) return std::nullopt;

  url::Url page = std::move(*parsed);
  url::FormPairs pairs = url::parse_form_urlencoded(page.query().value_or(""));
  // Appended after the configured pairs: "a=1" becomes "a=1&utm_medium=mac" on macOS.
  pairs.emplace_back("utm_medium", utm_medium(platform));
  page.set_query(url::serialize_form_urlencoded(pairs));
  return page;
}

void apply_first_run(WindowSettings& settings, const AppConfig& config,
                     const std::optional<url::Url>& app_url, const std::optional<fs::path>& config_dir,
                     Platform platform) {
  if (!config_dir) return;
  const fs::path marker = *config_dir / FIRST_RUN_MARKER;
  const fs::path state = *config_dir / window_state::kStateFileName;

  // Either file rules the greeting out: a user with saved window state but no marker keeps the
  // start page and still gets the marker below.
  if (!exists_quietly(marker) && !exists_quietly(state)) {
    if (auto page = first_run_url(config, app_url, platform)) settings.url = page->href();
  }
  // Reached even when no greeting page was usable, so one configured later is not shown to this
  // user.
  if (exists_quietly(marker)) return;
  std::error_code ec;
  fs::create_directories(*config_dir, ec);
  // Nothing to report if this fails: the next launch simply counts as a first one again.
  (void)write_file_atomically(marker, "1", 0666);
}

}  // namespace corvane
