/*
 * Takes each download from its start event to an outcome and tells the user of it. handle() is the
 * way in: a start event makes start() choose a partial path and record it in pending_ under the
 * event's id, and a later event takes that record out and goes to finish() or to the failure path.
 * An id with no record is ignored, which keeps a refused start at one report. exit() clears up
 * whatever records are left.
 */
#include "lib/downloads.h"

#include <cstdio>
#include <memory>

#include "lib/download_files.h"
#include "lib/download_names.h"
#include "services/opener/opener.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

void log_line(const std::string& line) {
  std::fprintf(stderr, "download: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

DownloadHandler::DownloadHandler(FolderLookup folder) : folder_(std::move(folder)) {}

void DownloadHandler::handle(shell::App& app, shell::DownloadEvent& event) {
  if (event.kind == shell::DownloadEventKind::Started) return start(app, event);
  const auto it = pending_.find(event.id);
  if (it == pending_.end()) return;  // refused at its start, and already reported
  // Moved out before the erase, which destroys the map's own copy; the steps below still need its
  // paths and name.
  const Pending download = std::move(it->second);
  pending_.erase(it);
  if (event.kind == shell::DownloadEventKind::Finished) return finish(app, download);
  discard_partial_download(download.partial);
  if (event.cancelled) return log_line(download.name + " cancelled");
  report_failure(app, download.name, event.error.empty() ? "the transfer failed" : event.error);
}

void DownloadHandler::start(shell::App& app, shell::DownloadEvent& event) {
  const std::string name = safe_download_name(event.suggested_name);
  const std::optional<fs::path> folder = folder_();
  if (!folder) return report_failure(app, name, "there is no home folder to save it in");
  auto partial = partial_download_path(*folder, name);
  if (!partial) return report_failure(app, name, partial.error().message);
  if (event.destination != nullptr) *event.destination = partial->string();
  // Recorded last, so every early return above leaves nothing pending and later events for that id
  // are dropped.
  pending_[event.id] = Pending{*folder, *partial, name};
}

void DownloadHandler::finish(shell::App& app, const Pending& download) {
  auto kept = keep_download(download.partial, download.folder, download.name);
  if (!kept) {
    discard_partial_download(download.partial);
    return report_failure(app, download.name, kept.error().message);
  }
  log_line("saved " + kept->string());
  // Copied for the button's action, which can run after this function and its download record are
  // gone.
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

void DownloadHandler::report_failure(shell::App& app, const std::string& name, const std::string& reason) {
  log_line(name + " failed: " + reason);
  app.notify(
      shell::Notification{"Download failed", name + " could not be downloaded: " + reason, std::nullopt});
}

void DownloadHandler::exit(shell::App&) {
  for (const auto& [id, download] : pending_) discard_partial_download(download.partial);
  pending_.clear();
}

void install_downloads(shell::Builder& builder) {
  // The service and the listener hold the same handler, so exit() sees the downloads that handle()
  // recorded.
  auto handler = std::make_shared<DownloadHandler>([] { return download_directory(); });
  builder.service(handler);
  builder.downloads = [handler](shell::App& app, shell::DownloadEvent& event) {
    handler->handle(app, event);
  };
}

}  // namespace corvane
