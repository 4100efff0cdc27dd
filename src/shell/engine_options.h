#pragma once
// Settings of the web engine that only test builds change. The shipped binary leaves them
// at their defaults.

#include <optional>
#include <string>

namespace corvane::shell {

struct EngineOptions {
  // Every request of the engine goes through this forwarding proxy ("http://127.0.0.1:PORT").
  std::optional<std::string> proxy;
  // A PEM certificate the engine trusts in addition to the system store.
  std::optional<std::string> extra_ca_file;
  // Fake camera and microphone devices for media capture tests.
  bool mock_capture_devices = false;
  // A line on standard error each time a webview's page URL, as the policies see it,
  // changes: "page url: <webview label> <url>".
  bool trace_page_urls = false;
  // Lines on standard error for the everyday controls: the find bar's status ("controls:
  // find bar: 3 of 12"), each zoom level, the spelling suggestions of a context menu.
  bool trace_controls = false;
  // Printing goes to this PDF file, with no dialog and no printer.
  std::optional<std::string> print_file;
};

}  // namespace corvane::shell
