#pragma once
// What the policies and services see of a window. All calls on the main thread.

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/events.h"
#include "shell/geometry.h"
#include "shell/webview.h"

namespace corvane::shell {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Null for a window without a webview.
  virtual Webview* webview() = 0;

  virtual Result<double> scale_factor() const = 0;
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<PhysicalSize> outer_size() const = 0;
  virtual Result<PhysicalPosition> inner_position() const = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<bool> is_fullscreen() const = 0;
  virtual Result<bool> is_decorated() const = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Result<bool> is_resizable() const = 0;
  virtual Result<bool> is_focused() const = 0;
  virtual Result<std::string> title() const = 0;
  virtual Result<std::vector<Monitor>> available_monitors() const = 0;
  virtual Result<std::optional<Monitor>> current_monitor() const = 0;

  virtual Status set_title(const std::string& title) = 0;
  virtual Status set_decorations(bool decorated) = 0;
  virtual Status set_outer_position(PhysicalPosition position) = 0;
  virtual Status set_inner_size(PhysicalSize size) = 0;
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;
  virtual Status minimize() = 0;
  virtual Status set_fullscreen(bool fullscreen) = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  // As the window's close button: raises CloseRequested, then destroys the window.
  virtual Status close() = 0;

  // Subscribes to this window's events; handlers live as long as the window.
  virtual void on_event(std::function<void(Window&, const WindowEvent&)> handler) = 0;
};

}  // namespace corvane::shell
