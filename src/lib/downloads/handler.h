#pragma once
// What happens to a download: at Started it is accepted or refused (policy.h: who
// started it, the page load's caps, the free space) and gets a partial file in the
// download folder; while it runs, one that takes its page load past the byte cap is
// cancelled; at Finished it is kept under its suggested name made safe and unique, and the
// user is told ("Downloaded report.csv", with a button that shows it in its folder); at
// Failed its partial file goes and the user is told why. Every outcome is also one line on
// standard error, for sessions without a notification service; refusals a page can cause
// are only that line, so that a page cannot flood the user with notices. Partial files of
// downloads still running when the application quits are removed, and at start those a
// crash left behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "lib/downloads/policy.h"
#include "shell/app.h"

namespace corvane::downloads {

class Handler final : public shell::Service {
 public:
  using FolderLookup = std::function<std::optional<std::filesystem::path>()>;
  using FreeSpaceLookup = std::function<Result<uint64_t>(const std::filesystem::path& folder)>;
  // `folder` finds the download folder when a download starts (download_directory());
  // `space` tells the free space on its disk (free_space()).
  Handler(FolderLookup folder, FreeSpaceLookup space);

  std::string name() const override { return "downloads"; }
  // Takes the app's address and removes stale partial files from the download folder.
  Status setup(shell::App& app) override;
  void exit(shell::App& app) override;

  void handle(shell::App& app, shell::DownloadEvent& event);

 private:
  struct Pending {
    std::filesystem::path folder;
    std::filesystem::path partial;
    std::string name;
    std::pair<std::string, uint64_t> page;  // the webview's label and page load
    uint64_t received = 0;
  };
  void start(shell::App& app, shell::DownloadEvent& event);
  void progress(Pending& download, shell::DownloadEvent& event);
  void finish(shell::App& app, const Pending& download);
  void report_failure(shell::App& app, const std::string& name, const std::string& reason);
  // The tally of the event's page load. Those of the webview's earlier page loads go once
  // none of their downloads runs.
  PageDownloads& tally_of(const shell::DownloadEvent& event);

  FolderLookup folder_;
  FreeSpaceLookup space_;
  std::optional<url::Url> app_url_;
  std::map<uint64_t, Pending> pending_;
  std::map<std::pair<std::string, uint64_t>, PageDownloads> pages_;  // by webview label and page load
};

// Registers a Handler over the user's download folder as a service and as the
// shell's download listener.
void install(shell::Builder& builder);

}  // namespace corvane::downloads
