// The engine's downloads as the listener sees them, whatever order the engine reports them in.

#include "shell/download_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/app_config.h"
#include "fake_shell.h"

namespace corvane::shell {
namespace {

// What the engine reports of one download after it began, and what the tracker answers.
enum class Step { Start, Progress, Finish, Fail, FailCancelled };

// One report from the engine. answer is compared only for Start and Progress; the other steps
// leave it at false.
struct Call {
  Step step;
  bool answer = false;  // Start: a file was named; Progress: the listener cancelled
};

// The listener refuses "refused.bin" and cancels any download once it has 200 bytes.
struct Listener {
  std::vector<DownloadEvent> seen;  // without their destinations
  std::vector<bool> asked_for_file;

  void operator()(App&, DownloadEvent& event) {
    seen.push_back(event);
    // The copy outlives this call, so the pointer is dropped; the next line keeps only whether
    // there was one.
    seen.back().destination = nullptr;
    asked_for_file.push_back(event.destination != nullptr);
    // Writing a path accepts the download, and leaving it unwritten refuses it. The kind is tested
    // before the pointer is used, because the other kinds bring no destination.
    if (event.kind == DownloadEventKind::Started && event.suggested_name != "refused.bin")
      *event.destination = "/downloads/.part";
    // The second Progress step of a download brings the total to 200 and triggers this.
    if (event.kind == DownloadEventKind::Progress && event.received >= 200) event.cancel = true;
  }
};

// Replays each row's engine steps against a fresh tracker and compares what the listener heard.
// Before a file is accepted the listener may hear only the Started question, and after the
// download has ended, been refused or been cancelled it must hear nothing more.
TEST(DownloadTracker, TheListenerHearsEachDownloadFromItsFileToItsOneEnd) {
  using K = DownloadEventKind;
  struct Row {
    const char* what;
    const char* name;
    std::vector<Call> calls;
    std::vector<K> heard;
  };
  // In the cancelled row the totals run 100, 200, 300: the first two are heard, the second is
  // answered with true, and the third and the engine's cancelled failure stay silent. In the row
  // that fails before its file, the listener would accept the name, yet it is not even asked.
  const std::vector<Row> rows = {
      {"finished",
       "a.csv",
       {{Step::Start, true}, {Step::Progress}, {Step::Finish}},
       {K::Started, K::Progress, K::Finished}},
      {"failed", "a.csv", {{Step::Start, true}, {Step::Fail}}, {K::Started, K::Failed}},
      // One engine ends a failed download with its finish too.
      {"failed, then finished",
       "a.csv",
       {{Step::Start, true}, {Step::Fail}, {Step::Finish}},
       {K::Started, K::Failed}},
      {"refused at its start",
       "refused.bin",
       {{Step::Start, false}, {Step::Progress}, {Step::FailCancelled}, {Step::Finish}},
       {K::Started}},
      {"cancelled by the listener",
       "a.csv",
       {{Step::Start, true},
        {Step::Progress},
        {Step::Progress, true},
        {Step::Progress},
        {Step::FailCancelled}},
       {K::Started, K::Progress, K::Progress}},
      {"failed before it got a file", "a.csv", {{Step::Fail}, {Step::Start, false}, {Step::Finish}}, {}},
      {"bytes before its file",
       "a.csv",
       {{Step::Progress}, {Step::Start, true}, {Step::Finish}},
       {K::Started, K::Finished}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Shared, because the tracker is given a lambda with its own copy of the pointer: both copies
    // lead to the one record that the test reads afterwards.
    auto listener = std::make_shared<Listener>();
    fake::FakeApp app(Builder{}, AppConfig{});
    DownloadTracker tracker(app, [listener](App& a, DownloadEvent& e) { (*listener)(a, e); });
    // What stays the same for the whole download; the tracker must put it on each event next to
    // the number it gave out.
    DownloadEvent identity;
    identity.url = "https://app.corvane.com/export";
    identity.webview_label = "main";
    identity.user_gesture = true;
    identity.page_url = "https://app.corvane.com/reports";
    identity.page_load = 3;
    const uint64_t id = tracker.follow(identity);
    EXPECT_FALSE(tracker.running(id));
    uint64_t received = 0;
    for (const Call& call : row.calls) {
      switch (call.step) {
        case Step::Start: {
          const auto destination = tracker.start(id, row.name, 500);
          EXPECT_EQ(destination, call.answer ? std::optional<std::string>("/downloads/.part") : std::nullopt);
          EXPECT_EQ(tracker.running(id), call.answer);
          break;
        }
        case Step::Progress:
          // The total so far, not the size of this piece; it also grows on steps the tracker keeps
          // quiet about.
          received += 100;
          EXPECT_EQ(tracker.progress(id, received), call.answer);
          break;
        case Step::Finish:
          tracker.finish(id);
          break;
        case Step::Fail:
          tracker.fail(id, "connection reset", false);
          break;
        case Step::FailCancelled:
          tracker.fail(id, "cancelled", true);
          break;
      }
    }
    EXPECT_FALSE(tracker.running(id));
    std::vector<K> heard;
    uint64_t progress_reported = 0;
    for (size_t i = 0; i < listener->seen.size(); ++i) {
      const DownloadEvent& event = listener->seen[i];
      heard.push_back(event.kind);
      // Every event carries the download's number, address and origin.
      EXPECT_EQ(event.id, id);
      EXPECT_EQ(event.url, identity.url);
      EXPECT_EQ(event.webview_label, "main");
      EXPECT_TRUE(event.user_gesture);
      EXPECT_EQ(event.page_url, identity.page_url);
      EXPECT_EQ(event.page_load, 3u);
      // Only Started names a file, and only it has the name and length.
      EXPECT_EQ(listener->asked_for_file[i], event.kind == K::Started);
      if (event.kind == K::Started) {
        EXPECT_EQ(event.suggested_name, row.name);
        EXPECT_EQ(event.expected_length, 500u);
      }
      if (event.kind == K::Progress) {
        // Holds while no row has a silent Progress ahead of a reported one; there the total would
        // run ahead of this count.
        EXPECT_EQ(event.received, (++progress_reported) * 100);
      }
      if (event.kind == K::Failed) {
        EXPECT_EQ(event.error, "connection reset");
        EXPECT_FALSE(event.cancelled);
      }
    }
    EXPECT_EQ(heard, row.heard);
  }
}

// Two downloads overlap and end in the opposite order, which gives the events Started a, Started
// b, Finished b, Failed a.
TEST(DownloadTracker, DownloadsAreNumberedApartAndTheirEventsStayTheirs) {
  auto listener = std::make_shared<Listener>();
  fake::FakeApp app(Builder{}, AppConfig{});
  DownloadTracker tracker(app, [listener](App& a, DownloadEvent& e) { (*listener)(a, e); });
  DownloadEvent first, second;
  first.url = "https://app.corvane.com/a";
  second.url = "https://app.corvane.com/b";
  const uint64_t a = tracker.follow(first);
  const uint64_t b = tracker.follow(second);
  ASSERT_NE(a, b);
  ASSERT_TRUE(tracker.start(a, "a.csv", std::nullopt));
  ASSERT_TRUE(tracker.start(b, "b.csv", std::nullopt));
  tracker.finish(b);
  EXPECT_TRUE(tracker.running(a));
  tracker.fail(a, "disk full", false);
  ASSERT_EQ(listener->seen.size(), 4u);
  EXPECT_EQ(listener->seen[2].url, second.url);
  EXPECT_EQ(listener->seen[2].kind, DownloadEventKind::Finished);
  EXPECT_EQ(listener->seen[3].url, first.url);
  EXPECT_EQ(listener->seen[3].error, "disk full");
  // A number never followed, and a tracker with no listener, report nothing.
  tracker.finish(a + b + 1);
  // a + b + 1 is larger than either number, so it cannot belong to a followed download.
  EXPECT_EQ(listener->seen.size(), 4u);
  DownloadTracker silent(app, nullptr);
  const uint64_t c = silent.follow(first);
  // With nobody to name a file, the download is refused.
  EXPECT_EQ(silent.start(c, "c.csv", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace corvane::shell
