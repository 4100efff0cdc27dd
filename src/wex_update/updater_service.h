#pragma once
// The updater as a service of the shell: at setup it reads the "updater" plugin settings
// (a block it cannot use stops the startup) and keeps the service for the controller.

#include <filesystem>
#include <optional>
#include <string>

#include "shell/app.h"

namespace corvane::wex_update {

struct UpdaterServiceOptions {
  // Test builds only: the install location and an extra trusted certificate.
  std::optional<std::filesystem::path> install_location;
  std::optional<std::string> ca_file;
};

class UpdaterShellService : public shell::Service {
 public:
  explicit UpdaterShellService(UpdaterServiceOptions options) : options_(std::move(options)) {}
  std::string name() const override { return "updater"; }
  Status setup(shell::App& app) override;

 private:
  UpdaterServiceOptions options_;
};

}  // namespace corvane::wex_update
