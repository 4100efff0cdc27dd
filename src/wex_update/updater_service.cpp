/*
 * Builds the updater during shell setup from the plugin settings and the application's version and
 * identifier, then hands it to the application inside an UpdaterHandle, through which the
 * controller reaches it.
 */
#include "wex_update/updater_service.h"

#include "base/paths.h"
#include "config/app_config.h"
#include "wex_update/controller.h"

namespace corvane::wex_update {

Status UpdaterShellService::setup(shell::App& app) {
  const nlohmann::json* block = app.config().plugin("updater");
  updater::UpdaterContext context;
  context.current_version = app.config().version;
  context.install_location = options_.install_location;
  context.ca_file = options_.ca_file;
  context.cache_dir = cache_directory(app.config().identifier);
  // Without an "updater" block the service is created from an empty object.
  auto service =
      updater::UpdaterService::create(block ? *block : nlohmann::json::object(), std::move(context));
  if (!service) return fail("updater: " + service.error().message);
  app.manage(std::make_shared<UpdaterHandle>(UpdaterHandle{std::move(*service)}));
  return {};
}

}  // namespace corvane::wex_update
