#pragma once
// Downloads as the engine reports them: one Started, then Finished or Failed. The shell
// writes where the listener says at Started and leaves naming, keeping and telling the
// user to the listener. Delivered on the main thread.

#include <cstdint>
#include <functional>
#include <string>

namespace corvane::shell {

class App;

enum class DownloadEventKind { Started, Finished, Failed };

struct DownloadEvent {
  DownloadEventKind kind{};
  uint64_t id = 0;             // the same for every event of one download
  std::string url;             // what is being downloaded (http(s), blob:, data:)
  std::string suggested_name;  // as the server or page suggested it; not safe as a path
  std::string webview_label;   // the webview the download came from; empty when unknown
  std::string error;           // Failed: the engine's reason
  bool cancelled = false;      // Failed: the download was cancelled, not broken
  // Started only: the file the engine is to write. Left empty, the download is cancelled.
  std::string* destination = nullptr;
};

using DownloadListener = std::function<void(App&, DownloadEvent&)>;

}  // namespace corvane::shell
