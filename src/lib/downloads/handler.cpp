/*
 * Follows each download through the shell's events, with limits counted per page load. handle()
 * sends a start event to start(), which runs its checks and then records the download in pending_;
 * progress events add to the tally in pages_ and may end the download; a final event takes the
 * record out and keeps or discards the file. The two maps depend on each other: a tally stays
 * while a pending download names its page load. start() judges the page by the address setup()
 * took, so setup() has to come first.
 */
#include "lib/downloads/handler.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "base/log.h"
#include "config/app_config.h"
#include "lib/downloads/files.h"
#include "lib/downloads/names.h"
#include "lib/main_window.h"
#include "services/opener/opener.h"

namespace corvane::downloads {

namespace fs = std::filesystem;

namespace {

void log_line(const std::string& text) { corvane::log_line("download", text); }

}  // namespace

Handler::Handler(FolderLookup folder, FreeSpaceLookup space)
    : folder_(std::move(folder)), space_(std::move(space)) {}

Status Handler::setup(shell::App& app) {
  if (const WindowSettings* main = app.config().find_window(MAIN_WINDOW_LABEL))
    app_url_ = compute_app_url(main->url);
  if (const std::optional<fs::path> folder = folder_()) {
    remove_stale_partial_downloads(*folder, std::chrono::system_clock::now());
  }
  return {};
}

PageDownloads& Handler::tally_of(const shell::DownloadEvent& event) {
  // Keys sort by label and then by page load, so the loop meets just this webview's earlier loads:
  // for ("main", 7) it begins at ("main", 0) and stops before ("main", 7).
  const std::pair<std::string, uint64_t> page{event.webview_label, event.page_load};
  for (auto it = pages_.lower_bound({page.first, 0}); it != pages_.end() && it->first < page;) {
    // A tally with a running download must stay, because progress() would otherwise count that
    // page load from nothing again.
    const bool running = std::any_of(pending_.begin(), pending_.end(),
                                     [&](const auto& entry) { return entry.second.page == it->first; });
    it = running ? std::next(it) : pages_.erase(it);
  }
  return pages_[page];
}

void Handler::handle(shell::App& app, shell::DownloadEvent& event) {
  if (event.kind == shell::DownloadEventKind::Started) return start(app, event);
  const auto it = pending_.find(event.id);
  if (it == pending_.end()) return;  // refused at its start, or cancelled, and already reported
  // Progress works on the record in place, so this comes before the lines that take it out of the
  // map.
  if (event.kind == shell::DownloadEventKind::Progress) return progress(it->second, event);
  const Pending download = std::move(it->second);
  pending_.erase(it);
  if (event.kind == shell::DownloadEventKind::Finished) return finish(app, download);
  discard_partial_download(download.partial);
  if (event.cancelled) return log_line(download.name + " cancelled");
  report_failure(app, download.name, event.error.empty() ? "the transfer failed" : event.error);
}

void Handler::start(shell::App& app, shell::DownloadEvent& event) {
  const std::string name = safe_download_name(event.suggested_name);
  if (!download_origin_allowed(event.user_gesture, event.page_url, app_url_))
    return log_line(name + " refused: it was not started by a click, and its page is not the app's");
  // Asked for only after the origin check, so a refused origin neither creates a tally nor clears
  // old ones.
  PageDownloads& page = tally_of(event);
  if (auto refusal = page_cap_refusal(page, event.expected_length))
    return log_line(name + " refused: " + *refusal);
  const std::optional<fs::path> folder = folder_();
  if (!folder) return report_failure(app, name, "there is no home folder to save it in");
  auto space = space_(*folder);
  if (!space) return report_failure(app, name, space.error().message);
  if (!leaves_free_space(*space, event.expected_length))
    return report_failure(app, name,
                          "there is not enough free space in " + folder->string() + ": at least " +
                              std::to_string(kFreeSpaceFloor >> 30) + " GiB must stay free");
  auto partial = partial_download_path(*folder, name);
  if (!partial) return report_failure(app, name, partial.error().message);
  if (event.destination != nullptr) *event.destination = partial->string();
  // Counted only once no check is left that could refuse the download, so failed starts use up
  // none of the page's allowance.
  ++page.count;
  pending_[event.id] = Pending{*folder, *partial, name, {event.webview_label, event.page_load}, 0};
}

void Handler::progress(Pending& download, shell::DownloadEvent& event) {
  // The event carries a running total, so only the growth is added: 300 and then 500 bytes add 300
  // and 200. A repeated or smaller total returns here, which also keeps the subtraction below from
  // wrapping.
  if (event.received <= download.received) return;
  PageDownloads& page = pages_[download.page];
  page.bytes += event.received - download.received;
  download.received = event.received;
  if (!past_page_byte_cap(page)) return;
  event.cancel = true;
  discard_partial_download(download.partial);
  log_line(download.name + " cancelled: this page's downloads went past " +
           std::to_string(kMaxDownloadBytesPerPage >> 30) + " GiB");
  // Erased last, because download refers into this map entry. A later event for this id then finds
  // no record and reports nothing more.
  pending_.erase(event.id);
}

void Handler::finish(shell::App& app, const Pending& download) {
  auto kept = keep_download(download.partial, download.folder, download.name);
  if (!kept) {
    discard_partial_download(download.partial);
    return report_failure(app, download.name, kept.error().message);
  }
  log_line("saved " + kept->string());
  const fs::path path = *kept;
  shell::App* owner = &app;
  app.notify(shell::Notification{
      "Downloaded " + path.filename().string(), path.parent_path().string(),
      shell::NotificationAction{"Show in Folder", [owner, path] {
                                  if (auto shown = opener::reveal(*owner, path); !shown) {
                                    log_line("cannot show " + path.string() + ": " + shown.error().message);
                                  }
                                }}});
}

void Handler::report_failure(shell::App& app, const std::string& name, const std::string& reason) {
  log_line(name + " failed: " + reason);
  app.notify(
      shell::Notification{"Download failed", name + " could not be downloaded: " + reason, std::nullopt});
}

void Handler::exit(shell::App&) {
  for (const auto& [id, download] : pending_) discard_partial_download(download.partial);
  pending_.clear();
}

void install(shell::Builder& builder) {
  // One handler serves as both service and listener, so exit() discards the partial files that
  // handle() recorded.
  auto handler = std::make_shared<Handler>([] { return download_directory(); },
                                           [](const fs::path& folder) { return free_space(folder); });
  builder.service(handler);
  builder.downloads = [handler](shell::App& app, shell::DownloadEvent& event) {
    handler->handle(app, event);
  };
}

}  // namespace corvane::downloads
