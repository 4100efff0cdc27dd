#pragma once
// What happens to a download: at Started it gets a partial file in the download folder;
// at Finished it is kept under its suggested name made safe and unique, and the user is
// told ("Downloaded report.csv", with a button that shows it in its folder); at Failed its
// partial file goes and the user is told why. Every outcome is also one line on standard
// error, for sessions without a notification service. Partial files of downloads still
// running when the application quits are removed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "shell/app.h"

namespace corvane {

class DownloadHandler final : public shell::Service {
 public:
  using FolderLookup = std::function<std::optional<std::filesystem::path>()>;
  // `folder` finds the download folder when a download starts (download_directory()).
  explicit DownloadHandler(FolderLookup folder);

  std::string name() const override { return "downloads"; }
  void exit(shell::App& app) override;

  void handle(shell::App& app, shell::DownloadEvent& event);

 private:
  struct Pending {
    std::filesystem::path folder;
    std::filesystem::path partial;
    std::string name;
  };
  void start(shell::App& app, shell::DownloadEvent& event);
  void finish(shell::App& app, const Pending& download);
  void report_failure(shell::App& app, const std::string& name, const std::string& reason);

  FolderLookup folder_;
  std::map<uint64_t, Pending> pending_;
};

// Registers a DownloadHandler over the user's download folder as a service and as the
// shell's download listener.
void install_downloads(shell::Builder& builder);

}  // namespace corvane
