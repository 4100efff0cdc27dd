#include "lib/zoom_memory.h"

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/log.h"
#include "base/paths.h"
#include "shell/zoom.h"

namespace corvane {

std::string serialize_zoom(double level) { return nlohmann::json{{"zoom", level}}.dump(); }

std::optional<double> parse_zoom(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto it = json.find("zoom");
  if (it == json.end() || !it->is_number()) return std::nullopt;
  return shell::clamp_zoom(it->get<double>());
}

double remembered_zoom(const std::filesystem::path& config_dir) {
  const Result<std::string> text = read_file(config_dir / kZoomFileName);
  if (!text) return shell::kDefaultZoom;
  return parse_zoom(*text).value_or(shell::kDefaultZoom);
}

Status remember_zoom(const std::filesystem::path& config_dir, double level) {
  return write_file_atomically(config_dir / kZoomFileName, serialize_zoom(level), 0644);
}

void install_zoom_memory(shell::Builder& builder, const std::string& identifier) {
  const std::optional<std::filesystem::path> config_dir = config_directory(identifier);
  if (!config_dir) return;
  builder.zoom.level = remembered_zoom(*config_dir);
  builder.zoom.changed = [dir = *config_dir](double level) {
    if (Status written = remember_zoom(dir, level); !written) {
      log_line("zoom", "the zoom level is not remembered: " + written.error().message);
    }
  };
}

}  // namespace corvane
