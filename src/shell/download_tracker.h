#pragma once
// The bookkeeping of the engine's downloads, the same on every backend: each download the
// engine begins is followed under a number of the application's, with what every event
// of it carries (its address, its webview and where it came from). The listener names its
// file at Started; Progress is reported while it runs, and the listener may cancel it
// there; Finished or Failed ends it. A download the listener refused or cancelled is
// forgotten at once: the engine's end that follows is nobody's news, and so is the end of
// one that never got a file. The backend calls in on the main thread and does what the
// answers say to the engine's download.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "shell/downloads.h"

namespace corvane::shell {

class DownloadTracker {
 public:
  // Reports to `listener` (when set) as the events of `app`.
  DownloadTracker(App& app, DownloadListener listener);

  // A download the engine has begun; `identity` holds its address, webview and origin.
  // Returns the number every later call names it by.
  uint64_t follow(DownloadEvent identity);
  // Started: the file the listener named, or nullopt when it refused the download (or it
  // is not followed), which the engine is then to cancel.
  std::optional<std::string> start(uint64_t id, std::string suggested_name,
                                   std::optional<uint64_t> expected_length);
  // Progress: `received` bytes so far. True when the listener cancelled the download,
  // which the engine is then to cancel.
  bool progress(uint64_t id, uint64_t received);
  // The engine's end of the download: Finished, or Failed with its reason.
  void finish(uint64_t id);
  void fail(uint64_t id, std::string error, bool cancelled);
  // Whether the download got a file and has not ended (nor been cancelled) since.
  bool running(uint64_t id) const;

 private:
  struct Followed {
    DownloadEvent identity;
    bool started = false;  // the listener named a file
  };
  // The event of `kind` of a followed download that got a file; nullopt otherwise.
  std::optional<DownloadEvent> event_of(uint64_t id, DownloadEventKind kind) const;
  void deliver(DownloadEvent& event);

  App& app_;
  DownloadListener listener_;
  std::map<uint64_t, Followed> followed_;
  uint64_t next_id_ = 0;
};

}  // namespace corvane::shell
