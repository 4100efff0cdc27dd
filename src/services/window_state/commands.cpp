#include "services/window_state/commands.h"

#include <cstdint>
#include <string>

namespace corvane::window_state {
namespace {

const nlohmann::json* argument(const nlohmann::json& args, const char* name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

Result<WindowStateFlags> flags_argument(const WindowStateService& service, const nlohmann::json& args) {
  const auto* flags = argument(args, "flags");
  if (flags == nullptr) return service.settings().flags;
  if (!flags->is_number_integer() || (!flags->is_number_unsigned() && flags->get<int64_t>() < 0)) {
    return fail("invalid argument \"flags\": expected an unsigned number");
  }
  return flags_from_bits(flags->get<uint64_t>());
}

}  // namespace

Result<nlohmann::json> save_window_state_command(shell::App& app, WindowStateService& service,
                                                 const nlohmann::json& args) {
  auto flags = flags_argument(service, args);
  if (!flags) return fail(flags.error());
  if (auto ok = service.save_window_state(app, *flags); !ok) return fail(ok.error());
  return nullptr;
}

Result<nlohmann::json> restore_state_command(shell::App& app, WindowStateService& service,
                                             const nlohmann::json& args) {
  const auto* label = argument(args, "label");
  if (label == nullptr || !label->is_string()) return fail("invalid argument \"label\": expected a string");
  auto flags = flags_argument(service, args);
  if (!flags) return fail(flags.error());
  const auto& name = label->get_ref<const std::string&>();
  auto* window = app.window(name);
  if (window == nullptr) return fail("Couldn't find window with label: " + name);
  if (auto ok = service.restore_state(*window, *flags); !ok) return fail(ok.error());
  return nullptr;
}

Result<nlohmann::json> filename_command(const WindowStateService& service) {
  return service.settings().filename;
}

}  // namespace corvane::window_state
