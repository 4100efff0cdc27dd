#pragma once
// The shell's entry point and the order in which the application is put together.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "config/app_config.h"
#include "shell/runtime.h"

namespace corvane {

// Settings only the test build sets (from its environment); default-constructed is the
// shipped behaviour.
struct RunOptions {
  std::optional<std::string> proxy{};           // all engine traffic through this proxy
  std::optional<std::string> ca_file{};         // a certificate trusted besides the system store
  std::optional<std::string> launcher{};        // the program the external-opening service runs
  std::optional<std::string> main_url{};        // replaces the main window's configured URL
  bool no_main_window = false;                  // a window list without "main"
  std::optional<std::string> bundle_dir{};      // the updater's install location
  std::optional<std::string> updater_pubkey{};  // replaces the update-signing key
  bool mock_capture_devices = false;            // fake camera and microphone
  bool trace_page_urls = false;                 // each webview's page URL on standard error
  bool trace_controls = false;                  // find bar, zoom and spelling on standard error
  std::optional<std::string> print_file{};      // printing goes to this PDF, without a dialog
};

// The status of every failed start.
inline constexpr int FATAL_EXIT_STATUS = 101;

using RuntimeFactory =
    std::function<Result<std::unique_ptr<shell::Runtime>>(shell::Builder builder, AppConfig config)>;

struct Finished {
  int exit_code = 0;
  // The runtime that ran, kept alive so that the process can end without tearing it down.
  std::unique_ptr<shell::Runtime> runtime;
};

// Builds the configuration, assembles and builds the application with `factory`, and runs
// the event loop. A failed start writes its message to standard error and finishes with
// FATAL_EXIT_STATUS.
Finished start(const RunOptions& options, const RuntimeFactory& factory);

// start() with the platform's shell, then ends the process with the loop's exit code.
[[noreturn]] void run(const RunOptions& options);

}  // namespace corvane
