/*
 * Exposes the window-state service as three synchronous commands and wires it into the
 * application. The save and restore handlers decode their arguments, call the shared service and
 * pass a failure on as the command's error. The builder and the command handlers hold the same
 * service instance.
 */
#include "services/window_state/commands.h"

#include <cstdint>
#include <string>

namespace corvane::window_state {
namespace {

Result<WindowStateFlags> flags_argument(const bridge::Invocation& inv, const WindowStateService& service) {
  auto flags = inv.optional_arg<bridge::Json>("flags");
  if (!flags) return fail(flags.error());
  if (!*flags) return service.settings().flags;
  // Checked here rather than decoded: the JSON library would quietly turn -1 or 1.5 into
  // an unsigned number.
  const bridge::Json& value = **flags;
  // A non-negative value may be stored as signed, for example when built from a C++ int, so both
  // forms are accepted. Strings, fractions and -1 are refused.
  if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<int64_t>() >= 0)) {
    return fail(inv.invalid_arg("flags", "expected an unsigned number"));
  }
  // Read at 64 bits so that 4294967297 reaches the range check whole and is not cut down to 1.
  return flags_from_bits(value.get<uint64_t>());
}

}  // namespace

std::shared_ptr<bridge::Plugin> make_plugin(std::shared_ptr<WindowStateService> service) {
  auto plugin = std::make_shared<bridge::Plugin>(std::string(kServiceName));
  // The handlers capture the shared pointer by value, so the service lives at least as long as
  // they do.
  plugin->sync_command("save_window_state",
                       [service](const bridge::Invocation& inv) -> Result<bridge::Reply> {
                         auto flags = flags_argument(inv, *service);
                         if (!flags) return fail(flags.error());
                         if (auto ok = service->save_window_state(*inv.app, *flags); !ok)
                           return fail(ok.error());
                         return bridge::Reply(nullptr);
                       });
  plugin->sync_command("restore_state", [service](const bridge::Invocation& inv) -> Result<bridge::Reply> {
    auto label = inv.arg<std::string>("label");
    if (!label) return fail(label.error());
    // Flags are decoded before the window is looked up, so bad flags are reported even when the
    // label is unknown too.
    auto flags = flags_argument(inv, *service);
    if (!flags) return fail(flags.error());
    shell::Window* window = inv.app->window(*label);
    if (window == nullptr) return fail("Couldn't find window with label: " + *label);
    if (auto ok = service->restore_state(*window, *flags); !ok) return fail(ok.error());
    return bridge::Reply(nullptr);
  });
  plugin->sync_command("filename", [service](const bridge::Invocation&) -> Result<bridge::Reply> {
    return bridge::Reply(service->settings().filename);
  });
  return plugin;
}

std::shared_ptr<WindowStateService> install(shell::Builder& builder, bridge::Bridge& bridge,
                                            Settings settings) {
  auto service = std::make_shared<WindowStateService>(std::move(settings));
  builder.service(service);
  bridge.register_plugin(make_plugin(service));
  return service;
}

}  // namespace corvane::window_state
