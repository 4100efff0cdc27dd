// Saves the window state in a tight loop until it is killed: the shell's real save path
// (service, fake windows, atomic file write) with the geometry changing between saves.
// Writes "ready\n" to standard output after the first save. The configuration directory
// comes from XDG_CONFIG_HOME as in the shell.
#include <cstdio>
#include <string>

#include "fake_shell.h"
#include "services/window_state/service.h"

int main() {
  using namespace corvane;
  auto service = std::make_shared<window_state::WindowStateService>(window_state::desktop_settings());
  shell::Builder builder;
  builder.service(service);
  AppConfig config;
  config.identifier = "com.corvane.kill-test";
  auto runtime = fake::build_fake_runtime(builder, config);
  if (!runtime) return 2;
  fake::FakeApp& app = (*runtime)->fake_app();
  // Enough windows that one save is tens of kilobytes and takes a while to write.
  std::vector<fake::FakeWindow*> windows;
  for (int i = 0; i < 400; ++i) {
    shell::WindowSpec window_spec;
    window_spec.settings.label = i == 0 ? "main" : "window-" + std::to_string(i);
    if (!app.create_window(window_spec)) return 2;
    windows.push_back(app.fake_window(window_spec.settings.label));
  }
  for (uint32_t round = 0;; ++round) {
    for (auto* window : windows) {
      window->state().inner_size = {800 + round % 1000, 600 + round % 500};
      window->state().outer_position = {static_cast<int32_t>(round % 1920),
                                        static_cast<int32_t>(round % 1200)};
      window->state().maximized = round % 2 == 0;
    }
    if (!service->save_window_state(app, window_state::WindowStateFlags::All)) return 3;
    if (round == 0) {
      std::fputs("ready\n", stdout);
      std::fflush(stdout);
    }
  }
}
