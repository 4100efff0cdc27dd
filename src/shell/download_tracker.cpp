/*
 * Keeps a map of downloads by id and turns the engine's calls into events for the listener. An
 * entry is made by follow, marked as started once the listener names a file in start, and erased
 * on refusal, cancellation or end. Calls for an id that is absent or not yet started produce no
 * progress or end event.
 */
#include "shell/download_tracker.h"

#include <utility>

namespace corvane::shell {

DownloadTracker::DownloadTracker(App& app, DownloadListener listener)
    : app_(app), listener_(std::move(listener)) {}

uint64_t DownloadTracker::follow(DownloadEvent identity) {
  // Incrementing first makes the first id 1, so the default 0 of an event is not the number of a
  // first download.
  const uint64_t id = ++next_id_;
  identity.id = id;
  followed_[id].identity = std::move(identity);
  return id;
}

std::optional<DownloadEvent> DownloadTracker::event_of(uint64_t id, DownloadEventKind kind) const {
  auto it = followed_.find(id);
  if (it == followed_.end() || !it->second.started) return std::nullopt;
  DownloadEvent event = it->second.identity;
  event.kind = kind;
  return event;
}

void DownloadTracker::deliver(DownloadEvent& event) {
  if (listener_) listener_(app_, event);
}

std::optional<std::string> DownloadTracker::start(uint64_t id, std::string suggested_name,
                                                  std::optional<uint64_t> expected_length) {
  auto it = followed_.find(id);
  if (it == followed_.end()) return std::nullopt;
  std::string destination;
  DownloadEvent event = it->second.identity;
  event.kind = DownloadEventKind::Started;
  event.suggested_name = std::move(suggested_name);
  event.expected_length = expected_length;
  // Points at a local variable, so the listener has to fill it in before returning and must not
  // keep the pointer.
  event.destination = &destination;
  deliver(event);
  if (destination.empty()) {
    followed_.erase(it);
    return std::nullopt;
  }
  it->second.started = true;
  return destination;
}

bool DownloadTracker::progress(uint64_t id, uint64_t received) {
  std::optional<DownloadEvent> event = event_of(id, DownloadEventKind::Progress);
  if (!event) return false;
  event->received = received;
  deliver(*event);
  if (!event->cancel) return false;
  followed_.erase(id);
  return true;
}

void DownloadTracker::finish(uint64_t id) {
  std::optional<DownloadEvent> event = event_of(id, DownloadEventKind::Finished);
  // The event is copied out before its entry goes, and the entry goes before the listener is
  // called, so running already answers false for this id inside the listener.
  followed_.erase(id);
  if (event) deliver(*event);
}

void DownloadTracker::fail(uint64_t id, std::string error, bool cancelled) {
  std::optional<DownloadEvent> event = event_of(id, DownloadEventKind::Failed);
  followed_.erase(id);
  if (!event) return;
  event->error = std::move(error);
  event->cancelled = cancelled;
  deliver(*event);
}

bool DownloadTracker::running(uint64_t id) const {
  auto it = followed_.find(id);
  return it != followed_.end() && it->second.started;
}

}  // namespace corvane::shell
