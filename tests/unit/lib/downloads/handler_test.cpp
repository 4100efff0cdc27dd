// What becomes of a download from start to finish or failure, as the engine reports it.

#include "lib/downloads/handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config/app_config.h"
#include "download_folder.h"
#include "fake_shell.h"
#include "lib/downloads/names.h"
#include "lib/downloads/policy.h"
#include "services/opener/opener.h"

namespace corvane::downloads {
namespace {

// The handler between the shell's events and the files, fed through the fake shell as the
// engine reports downloads.
class DownloadHandling : public DownloadFiles {
 protected:
  static constexpr const char* kAppPage = "https://app.corvane.com/reports";
  // 100 GiB is far above both the 1 GiB disk floor and the 4 GiB page cap, so the disk rule stays
  // out of a test unless it lowers free_bytes_.
  static constexpr uint64_t kPlentyFree = uint64_t{100} << 30;

  static AppConfig config() {
    AppConfig config;
    WindowSettings main;
    main.label = "main";
    main.url = "https://app.corvane.com/";
    config.windows.push_back(main);
    return config;
  }
  // The callback keeps its own copy of the shared pointer, so the handler lives as long as the
  // callback does. Nothing that handle returns is passed on, so its answer has to travel through
  // the event, which comes by non-const reference.
  static shell::Builder builder(const std::shared_ptr<Handler>& handler) {
    shell::Builder builder;
    builder.downloads = [handler](shell::App& app, shell::DownloadEvent& event) {
      handler->handle(app, event);
    };
    return builder;
  }

  // Members are built in the order they are declared, whatever this list says. handler_ is
  // declared before app_, so its default initializer has already run when builder(handler_) copies
  // it; declaring app_ first would read a pointer that does not exist yet.
  DownloadHandling() : app_(builder(handler_), config()) {}

  // The folder is filled in before setup, because setup looks in it for old partial files and asks
  // for it through the handler's first callback. The page is opened last, so each test starts with
  // a fresh page load and no downloads counted.
  void SetUp() override {
    download_folder_ = folder();
    ASSERT_TRUE(handler_->setup(app_));
    page_ = open_page("main", kAppPage);
  }

  // Creating the window is not enough: commit is what counts as a page load, and it sets the
  // address a download is judged by. EXPECT is used because the ASSERT macros only compile in
  // functions that return void.
  fake::FakeWebview* open_page(const std::string& label, const std::string& url) {
    shell::WindowSpec window_spec;
    window_spec.settings.label = label;
    window_spec.settings.url = url;
    auto created = app_.create_window(window_spec);
    EXPECT_TRUE(created);
    fake::FakeWebview* webview = &app_.fake_window(label)->fake_webview();
    webview->commit(url);
    return webview;
  }

  // Started from the main window's page; the id and the file the handler named ("" when
  // it refused).
  std::pair<uint64_t, std::string> start(const std::string& suggested, bool gesture = true,
                                         std::optional<uint64_t> length = std::nullopt) {
    // The download's own address is the same for each call; the tests vary the suggested name, the
    // click and the announced length. A length of nullopt stands for a server that did not say how
    // much is coming.
    return page_->start_download("https://app.corvane.com/x", suggested, gesture, length);
  }
  // With the defaults the download ends well; a failure passes its error text, and a cancel passes
  // the flag as well as a text.
  void end(uint64_t id, std::optional<std::string> error = std::nullopt, bool cancelled = false) {
    page_->end_download(id, std::move(error), cancelled);
  }

  // The handler's callbacks read this and free_bytes_ anew on each call, so a test can change them
  // between two downloads. Here nullopt means that there is no folder to save in.
  std::optional<fs::path> download_folder_;
  uint64_t free_bytes_ = kPlentyFree;
  // Both callbacks capture the fixture itself and are asked for the folder or the space when the
  // handler needs them. The second ignores its path and reports the same free space for whatever
  // folder it is given.
  std::shared_ptr<Handler> handler_ =
      std::make_shared<Handler>([this] { return download_folder_; },
                                [this](const fs::path&) -> Result<uint64_t> { return free_bytes_; });
  fake::FakeApp app_;
  fake::FakeWebview* page_ = nullptr;
};

// The suggested ".report.csv" loses its leading dot and becomes "report.csv"; that name is taken
// by the file written first, so the download ends up as "report (1).csv". The log, the folder and
// the notice must all agree on that last name.
TEST_F(DownloadHandling, AFinishedDownloadIsKeptUnderItsSafeNameAndTheUserIsTold) {
  fs::create_directories(folder());
  write_all(folder() / "report.csv", "mine");
  const auto [id, destination] = start(".report.csv");
  ASSERT_FALSE(destination.empty());
  // The partial file sits in the folder it will end up in, so keeping it needs no copy from
  // another disk.
  EXPECT_EQ(fs::path(destination).parent_path(), folder());
  // The fake engine only passes events on, so the test writes the bytes that a real engine would
  // have put there.
  write_all(destination, "rows");
  ::testing::internal::CaptureStderr();
  end(id);
  const std::string log = ::testing::internal::GetCapturedStderr();

  const fs::path kept = folder() / "report (1).csv";
  // The whole listing is compared, which also proves that the hidden partial file is gone. "report
  // (1).csv" sorts first because a space comes before a dot.
  EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"report (1).csv", "report.csv"}));
  EXPECT_EQ(read_all(folder() / "report.csv"), "mine");
  EXPECT_EQ(read_all(kept), "rows");
  EXPECT_EQ(log, "download: saved " + kept.string() + "\n");
  // This has to stop the test when it fails, since the next line takes the first element.
  ASSERT_EQ(app_.notifications().size(), 1u);
  const shell::Notification& told = app_.notifications()[0];
  EXPECT_EQ(told.title, "Downloaded report (1).csv");
  EXPECT_EQ(told.body, folder().string());
  ASSERT_TRUE(told.action);
  EXPECT_EQ(told.action->label, "Show in Folder");
}

TEST_F(DownloadHandling, TheNotificationsButtonShowsTheFolderThroughTheOpener) {
  // The opener runs this instead of the system's open command; it records its arguments.
  const fs::path recorder = root_ / "record.sh";
  const fs::path record = root_ / "record.txt";
  // The script prints one argument per line into a temporary file and then renames it. The wait
  // below ends as soon as record.txt exists, so without the rename it could read a file that is
  // only half written.
  write_all(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".tmp' && mv '" +
                          record.string() + ".tmp' '" + record.string() + "'\n");
  // A file written as plain text has no execute permission, and the opener could not run it.
  fs::permissions(recorder, fs::perms::owner_all);
  auto opener = std::make_shared<opener::OpenerService>(opener::Options{recorder.string()});
  ASSERT_TRUE(opener->setup(app_));

  const auto [id, destination] = start("a.txt");
  write_all(destination, "a");
  end(id);
  ASSERT_EQ(app_.notifications().size(), 1u);
  // The test presses the button by calling its action directly.
  app_.notifications()[0].action->run();

  // The script runs as a process of its own and may not be done when the action returns, so the
  // test polls for up to five seconds. The steady clock keeps that limit true even if the system
  // time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Exactly one line is expected: the opener was given the folder, not the downloaded file, and
  // nothing else.
  EXPECT_EQ(read_all(record), folder().string() + "\n");
}

TEST_F(DownloadHandling, FailuresLeaveNothingAndSayWhy) {
  const struct {
    const char* what;
    std::string error;
    bool cancelled;
    std::string log;
    std::optional<std::string> notification;
  } rows[] = {
      {"broken", "Connection terminated unexpectedly", false,
       "download: r.csv failed: Connection terminated unexpectedly\n",
       "r.csv could not be downloaded: Connection terminated unexpectedly"},
      {"cancelled", "cancelled", true, "download: r.csv cancelled\n", std::nullopt},
  };
  for (const auto& row : rows) {
    // The rows share one app, and its notices pile up from row to row, so each row compares
    // against the count taken before it began.
    const size_t told_before = app_.notifications().size();
    const auto [id, destination] = start("r.csv");
    write_all(destination, "part of it");
    ::testing::internal::CaptureStderr();
    end(id, row.error, row.cancelled);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.log) << row.what;
    // Neither the partial file nor a finished one may remain, whether the download broke or was
    // cancelled.
    EXPECT_TRUE(names_in(folder()).empty()) << row.what;
    if (row.notification) {
      ASSERT_EQ(app_.notifications().size(), told_before + 1) << row.what;
      EXPECT_EQ(app_.notifications().back().title, "Download failed");
      EXPECT_EQ(app_.notifications().back().body, *row.notification);
      // There is no file to show after a failure, so the notice carries no button.
      EXPECT_FALSE(app_.notifications().back().action);
    } else {
      EXPECT_EQ(app_.notifications().size(), told_before) << row.what;
    }
  }
}

// Refusals at the start: each is one line; the ones a page can cause tell the user nothing,
// the ones about the user's disk go through the failure notice.
TEST_F(DownloadHandling, RefusedDownloadsGetNoFileAndOneLine) {
  fake::FakeWebview* foreign = open_page("popup", "https://elsewhere.example/frame");
  fake::FakeWebview* related = open_page("related", "https://corvane.com/pricing");
  // The disk rows sit one byte below the limit. With no length known, 1 GiB - 1 free is already
  // too little; with 2 GiB announced, 3 GiB - 1 free would leave 1 GiB - 1.
  const struct {
    const char* what;
    // A null here means the main window's page, which the loop fills in.
    fake::FakeWebview* webview;
    bool gesture;
    std::optional<uint64_t> length;
    uint64_t free;
    bool folder;
    std::string log;  // "" when the download is accepted
    bool notified;
  } rows[] = {
      {"app page, no click", nullptr, false, std::nullopt, kPlentyFree, true, "", false},
      {"related app host, no click", related, false, std::nullopt, kPlentyFree, true, "", false},
      {"foreign page, clicked", foreign, true, std::nullopt, kPlentyFree, true, "", false},
      {"foreign page, no click", foreign, false, std::nullopt, kPlentyFree, true,
       "download: r.csv refused: it was not started by a click, and its page is not the app's\n", false},
      {"too big for the page load", nullptr, true, (uint64_t{4} << 30) + 1, kPlentyFree, true,
       "download: r.csv refused: this page's downloads would pass 4 GiB\n", false},
      {"disk almost full", nullptr, true, std::nullopt, (uint64_t{1} << 30) - 1, true,
       "download: r.csv failed: there is not enough free space in " + folder().string() +
           ": at least 1 GiB must stay free\n",
       true},
      {"would fill the disk", nullptr, true, uint64_t{2} << 30, (uint64_t{3} << 30) - 1, true,
       "download: r.csv failed: there is not enough free space in " + folder().string() +
           ": at least 1 GiB must stay free\n",
       true},
      {"no home folder", nullptr, true, std::nullopt, kPlentyFree, false,
       "download: r.csv failed: there is no home folder to save it in\n", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fake::FakeWebview* webview = row.webview != nullptr ? row.webview : page_;
    webview->commit(*webview->url());  // a fresh page load: no earlier download counts
    // Space and folder must be set before the download starts, because the handler asks for them
    // while it decides.
    free_bytes_ = row.free;
    download_folder_ = row.folder ? std::optional<fs::path>(folder()) : std::nullopt;
    const size_t told_before = app_.notifications().size();
    ::testing::internal::CaptureStderr();
    const auto [id, destination] =
        webview->start_download("https://host/r", "r.csv", row.gesture, row.length);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.log);
    // A log line and a destination exclude each other: an accepted download is silent at its
    // start, and a refused one gets no path.
    EXPECT_EQ(destination.empty(), !row.log.empty());
    EXPECT_EQ(app_.notifications().size(), told_before + (row.notified ? 1 : 0));
    // Accepted downloads are ended here so that none is still running in the next row. It comes
    // after the log and notice checks, so the line logged for the cancel does not disturb them.
    if (!destination.empty()) webview->end_download(id, "cancelled", true);
  }
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{});
}

// A page load may start 20 downloads and bring in 4 GiB with all of them; the next page
// load starts afresh.
TEST_F(DownloadHandling, APageLoadsDownloadsAreCappedInNumberAndBytes) {
  std::vector<std::pair<uint64_t, std::string>> started;
  for (unsigned i = 0; i < kMaxDownloadsPerPage; ++i) {
    // No click is needed on the app's own page, but the count applies there all the same. None of
    // these downloads is ended, so twenty are running when the next one is tried.
    started.push_back(start("r.csv", false));
    ASSERT_FALSE(started.back().second.empty()) << i;
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(start("one-more.csv", false).second, "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "download: one-more.csv refused: this page has already started 20 downloads\n");

  // Two of them grow; the one that takes the page past 4 GiB is cancelled and its file goes.
  const auto& [first, first_file] = started[0];
  const auto& [second, second_file] = started[1];
  write_all(first_file, "part");
  write_all(second_file, "part");
  write_all(folder() / "other", "");
  // Progress is the total for one download so far, not the bytes since the last report. 3 GiB here
  // and 1 GiB from the second make exactly 4 GiB, which is still allowed; a result of true asks
  // the engine to cancel.
  EXPECT_FALSE(page_->download_progress(first, uint64_t{3} << 30));
  EXPECT_FALSE(page_->download_progress(second, uint64_t{1} << 30));
  EXPECT_FALSE(page_->download_progress(second, uint64_t{1} << 30));  // no new bytes
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(page_->download_progress(second, (uint64_t{1} << 30) + 1));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "download: r.csv cancelled: this page's downloads went past 4 GiB\n");
  // Only two of the twenty partial files were ever written, so the listing holds the first one and
  // the bystander. The hidden name sorts first because of its dot.
  EXPECT_EQ(names_in(folder()),
            (std::vector<std::string>{fs::path(first_file).filename().string(), "other"}));
  EXPECT_TRUE(app_.notifications().empty());

  page_->commit(kAppPage);
  // Exactly 4 GiB is accepted only because the commit set the page's total back to zero.
  const auto [id, destination] = start("next.csv", false, uint64_t{4} << 30);
  EXPECT_FALSE(destination.empty());
  handler_->exit(app_);
  // The first download began under the earlier page load, yet its partial file goes too: quitting
  // covers running downloads from before the new load.
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"other"});
}

TEST_F(DownloadHandling, QuittingRemovesThePartialFilesOfRunningDownloads) {
  write_all(start("a.csv").second, "part");
  write_all(start("b.csv").second, "part");
  write_all(folder() / "kept.csv", "mine");
  handler_->exit(app_);
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"kept.csv"});
}

// What a crash left: the shell's own partial files older than a day go at start; nothing
// else in the folder is touched.
TEST_F(DownloadHandling, StartRemovesOnlyTheShellsStalePartialFiles) {
  const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::create_directories(folder());
  // The time is set after the write, since writing would move it to now again.
  auto old_file = [&](const std::string& name) {
    write_all(folder() / name, "x");
    fs::last_write_time(folder() / name, two_days_ago);
  };
  // This name and the next fit the pattern: a dot, a name, a dot, eight lower-case letters or
  // digits, and ".part". The old files after them each break one part of it: capitals, seven
  // characters, no leading dot, or a different ending.
  old_file(".report.csv.abcd1234.part");
  old_file(".a.0123456z.part");
  write_all(folder() / ".fresh.csv.abcd1234.part", "running elsewhere");
  old_file(".report.csv.ABCD1234.part");
  old_file(".report.csv.abcd123.part");
  old_file("report.csv.abcd1234.part");
  old_file(".report.csv.abcd1234.part.txt");
  old_file("notes.part");
  fs::create_directory(folder() / ".dir.abcd1234.part");
  fs::last_write_time(folder() / ".dir.abcd1234.part", two_days_ago);
  old_file("target");
  // Reading the link's time follows it to the old target, so age alone would not spare it; it
  // stays because it is a link and not a regular file.
  fs::create_symlink(folder() / "target", folder() / ".link.abcd1234.part");

  // The fixture already ran setup once, before these files existed, so the sweep has to be started
  // again here.
  ASSERT_TRUE(handler_->setup(app_));
  EXPECT_EQ(names_in(folder()),
            (std::vector<std::string>{".dir.abcd1234.part", ".fresh.csv.abcd1234.part", ".link.abcd1234.part",
                                      ".report.csv.ABCD1234.part", ".report.csv.abcd123.part",
                                      ".report.csv.abcd1234.part.txt", "notes.part",
                                      "report.csv.abcd1234.part", "target"}));
}

}  // namespace
}  // namespace corvane::downloads
