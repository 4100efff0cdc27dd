#pragma once
// The shell's real setup step on the fake shell, with the main window on `url`, in a
// throw-away home.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/app_config.h"
#include "fake_shell.h"
#include "lib/lifecycle.h"
#include "temp_home.h"

namespace corvane::testing {

struct FakeMainWindow {
  TempHome home;
  std::unique_ptr<fake::FakeRuntime> runtime;
  fake::FakeApp& app() { return runtime->fake_app(); }
  fake::FakeWebview& main() { return app().fake_window("main")->fake_webview(); }

  explicit FakeMainWindow(const std::string& url) {
    AppConfig config = build_app_config();
    for (auto& w : config.windows) w.url = url;
    shell::Builder b;
    b.setup = [](shell::App& app) { return setup_shell(app, false); };
    auto rt = fake::build_fake_runtime(std::move(b), std::move(config));
    EXPECT_TRUE(rt);
    runtime = std::move(*rt);
  }
};

}  // namespace corvane::testing
