#pragma once
// Downloads as the engine reports them: one Started, then Progress as bytes arrive, then
// Finished or Failed. The shell writes where the listener says at Started, stops a
// download the listener cancels at Progress, and leaves naming, keeping and telling the
// user to the listener. Delivered on the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvane::shell {

class App;

enum class DownloadEventKind { Started, Progress, Finished, Failed };

struct DownloadEvent {
  DownloadEventKind kind{};
  uint64_t id = 0;             // the same for every event of one download
  std::string url;             // what is being downloaded (http(s), blob:, data:)
  std::string suggested_name;  // as the server or page suggested it; not safe as a path
  std::string webview_label;   // the webview the download came from; empty when unknown
  // What the engine reports about where the download came from; pages cannot set them.
  // The navigation or click that led to it was the user's (a click or key press).
  bool user_gesture = false;
  std::string page_url;    // the webview's committed URL when it started; empty when unknown
  uint64_t page_load = 0;  // the webview's count of committed page loads then (RequestContext)
  // Started: the length the server announced, when it did.
  std::optional<uint64_t> expected_length;
  uint64_t received = 0;   // Progress: the bytes received so far
  std::string error;       // Failed: the engine's reason
  bool cancelled = false;  // Failed: the download was cancelled, not broken
  // Started only: the file the engine is to write. Left empty, the download is cancelled.
  std::string* destination = nullptr;
  // Progress only: set by the listener to stop the download. It ends with no further event.
  bool cancel = false;
};

using DownloadListener = std::function<void(App&, DownloadEvent&)>;

}  // namespace corvane::shell
