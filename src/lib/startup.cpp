#include "lib/startup.h"

#include <pthread.h>

#include <exception>
#include <utility>

#include "base/log.h"
#include "base/paths.h"
#include "base/private_directory.h"
#include "bridge/bridge.h"
#include "lib/downloads/handler.h"
#include "lib/lifecycle.h"
#include "lib/local_content.h"
#include "lib/main_window.h"
#include "lib/zoom_memory.h"
#include "services/http_fetch/service.h"
#include "services/opener/opener.h"
#include "services/window_state/commands.h"
#include "shell/schemes.h"
#include "wex_update/updater_service.h"

namespace corvane {

namespace {

// The configuration record is large; it is built on a thread of its own with a stack
// big enough for it, and startup waits for that thread.
constexpr size_t kConfigThreadStack = 8u * 1024 * 1024;

class ThreadAttributes {
 public:
  ThreadAttributes() { ok_ = pthread_attr_init(&attr_) == 0; }
  ~ThreadAttributes() {
    if (ok_) pthread_attr_destroy(&attr_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  pthread_attr_t* get() { return ok_ ? &attr_ : nullptr; }

 private:
  pthread_attr_t attr_{};
  bool ok_ = false;
};

struct ConfigJob {
  std::optional<AppConfig> config;
  std::string error;
};

void* build_config(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  try {
    job->config = build_app_config();
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

Result<AppConfig> build_config_on_large_stack() {
  ThreadAttributes attributes;
  pthread_t thread;
  if (attributes.get() == nullptr || pthread_attr_setstacksize(attributes.get(), kConfigThreadStack) != 0) {
    return fail("unable to create thread with 8MiB stack");
  }
  ConfigJob job;
  if (pthread_create(&thread, attributes.get(), build_config, &job) != 0) {
    return fail("unable to create thread with 8MiB stack");
  }
  pthread_join(thread, nullptr);
  if (!job.config) return fail("error while building the configuration: " + job.error);
  return std::move(*job.config);
}

void apply_test_overrides(AppConfig& config, const RunOptions& options) {
  if (options.no_main_window) {
    std::erase_if(config.windows, [](const WindowSettings& w) { return w.label == MAIN_WINDOW_LABEL; });
  }
  if (options.updater_pubkey) {
    if (auto it = config.plugins.find("updater"); it != config.plugins.end())
      it->second["pubkey"] = *options.updater_pubkey;
  }
  if (options.main_url) {
    for (auto& w : config.windows) {
      if (w.label == MAIN_WINDOW_LABEL) w.url = *options.main_url;
    }
  }
}

// The services in their fixed order: updater (only when enabled), HTTP fetch, external
// opening, window state, downloads.
void register_services(shell::Builder& builder, const AppConfig&, const RunOptions& options,
                       bool with_updater, bridge::Bridge& bridge) {
  if (with_updater) {
    wex_update::UpdaterServiceOptions updater;
    if (options.bundle_dir) updater.install_location = *options.bundle_dir;
    updater.ca_file = options.ca_file;
    builder.service(std::make_shared<wex_update::UpdaterShellService>(std::move(updater)));
  }
  // A test build routes the fetch service like the engine: through its proxy, trusting its CA.
  http_fetch::install(builder, bridge, http_fetch::TestRouting{options.proxy, options.ca_file});
  opener::install(builder, bridge, opener::Options{options.launcher});
  window_state::install(builder, bridge, window_state::desktop_settings());
  downloads::install(builder);
}

void register_content_schemes(shell::Builder& builder) {
  builder.schemes[std::string(shell::kLocalScheme)] = local_page_handler(web_shell_directory());
  builder.schemes[std::string(shell::kAssetScheme)] = local_file_handler();
}

shell::EngineOptions engine_options(const RunOptions& options) {
  shell::EngineOptions engine;
  engine.proxy = options.proxy;
  engine.extra_ca_file = options.ca_file;
  engine.mock_capture_devices = options.mock_capture_devices;
  engine.trace_page_urls = options.trace_page_urls;
  engine.trace_controls = options.trace_controls;
  engine.print_file = options.print_file;
  return engine;
}

// The configuration, cache and data folders are private to the user before the web engine
// or a service opens a file in them: they hold the app's session cookies and storage. An
// older install's looser folders are tightened here too. A folder that cannot be made
// private is named on standard error; the shell still starts.
void make_state_directories_private(const std::string& identifier) {
  for (const auto& directory :
       {config_directory(identifier), cache_directory(identifier), data_directory(identifier)}) {
    if (!directory) continue;
    if (Status made = make_private_directory(*directory); !made) {
      log_line("startup", "the folder " + directory->string() + " is not private: " + made.error().message);
    }
  }
}

Finished fatal(std::string_view topic, const std::string& message) {
  log_line(topic, message);
  return Finished{FATAL_EXIT_STATUS, nullptr};
}

}  // namespace

Finished start(const RunOptions& options, const RuntimeFactory& factory) {
  Result<AppConfig> config = build_config_on_large_stack();
  if (!config) return fatal("configuration", config.error().message);
  apply_test_overrides(*config, options);
  make_state_directories_private(config->identifier);

  const bool with_updater = updater_enabled(*config);
  shell::Builder builder;
  builder.engine = engine_options(options);
  Result<std::shared_ptr<bridge::Bridge>> bridge = bridge::Bridge::create(*config);
  if (!bridge) return fatal("error while building the desktop shell", bridge.error().message);
  register_services(builder, *config, options, with_updater, **bridge);
  register_content_schemes(builder);
  (*bridge)->install(builder);  // the command bridge, with the own command wex_update_status
  builder.setup = [with_updater](shell::App& app) { return setup_shell(app, with_updater); };
  builder.window_listener = handle_window_event;
  builder.reopen = show_main_window;
  install_zoom_memory(builder, config->identifier);

  Result<std::unique_ptr<shell::Runtime>> runtime = factory(std::move(builder), std::move(*config));
  if (!runtime) return fatal("error while building the desktop shell", runtime.error().message);
  const int code = (*runtime)->run(handle_run_event);
  return Finished{code, std::move(*runtime)};
}

}  // namespace corvane
