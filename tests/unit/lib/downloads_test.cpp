// Where downloads land and under which names, and what becomes of their files from start
// to finish or failure.

#include "lib/downloads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/atomic_file.h"
#include "config/app_config.h"
#include "fake_shell.h"
#include "lib/download_files.h"
#include "lib/download_names.h"
#include "lib/download_policy.h"
#include "services/opener/opener.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The order of the steps shows in the results: "..\\..\\boot.ini" first gets underscores for its
// separators and then loses its leading dots, which leaves "_.._boot.ini". Removing characters can
// leave nothing at all, and then "download" stands in.
TEST(DownloadNames, SuggestedNamesAreMadeSafe) {
  const std::string long_stem(300, 'a');
  std::string long_utf8;
  // At two bytes a character this makes 300 bytes, well over the limit, so the row shows a cut
  // that ends between characters.
  for (int i = 0; i < 150; ++i) long_utf8 += "\xC3\xA9";  // é
  const struct {
    std::string suggested;
    std::string expected;
  } rows[] = {
      {"report.csv", "report.csv"},
      {"R\xC3\xA9sum\xC3\xA9 2024.pdf", "R\xC3\xA9sum\xC3\xA9 2024.pdf"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"..\\..\\boot.ini", "_.._boot.ini"},
      {".bashrc", "bashrc"},
      {" . .hidden.txt  ", "hidden.txt"},
      {"a\nb\tc\x7f\x01.csv", "abc.csv"},
      {"x\xC2\x85y.txt", "xy.txt"},  // C1 control (NEL)
      {"invoice\xE2\x80\xAE"
       "fdp.exe",
       "invoicefdp.exe"},  // right-to-left override
      {"a\xE2\x81\xA6"
       "b\xE2\x80\x8F"
       "c",
       "abc"},  // isolate, right-to-left mark
      {"", "download"},
      {"...", "download"},
      {"\x01\x02", "download"},
      {long_stem + ".csv", std::string(196, 'a') + ".csv"},
      {long_utf8 + ".txt", long_utf8.substr(0, 196) + ".txt"},
      {long_stem + "." + std::string(40, 'x'), std::string(200, 'a')},
  };
  for (const auto& row : rows) {
    const std::string safe = safe_download_name(row.suggested);
    // PrintToString escapes control characters, so a failing row can be read in the test output.
    EXPECT_EQ(safe, row.expected) << testing::PrintToString(row.suggested);
    // The limit is in bytes. The extension is counted in it: 196 bytes of stem and ".csv" make
    // 200.
    EXPECT_LE(safe.size(), 200u);
  }
}

TEST(DownloadNames, TakenNamesAreNumberedBeforeTheExtension) {
  const struct {
    std::string name;
    // n is the number of the attempt: 0 leaves the name alone, and from 1 on it goes in front of
    // the last extension, or at the end when there is none.
    unsigned n;
    std::string expected;
  } rows[] = {
      {"report.csv", 0, "report.csv"},
      {"report.csv", 1, "report (1).csv"},
      {"report.csv", 12, "report (12).csv"},
      {"README", 2, "README (2)"},
      {"archive.tar.gz", 1, "archive.tar (1).gz"},
      {"download", 1, "download (1)"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(numbered_name(row.name, row.n), row.expected) << row.name << " " << row.n;
}

// Spaces around the key and the equals sign are accepted, and a trailing slash is kept. A folder
// equal to the home folder counts as switched off, whether it is written as "$HOME", "$HOME/" or
// in full, so the caller has to choose its own fallback.
TEST(DownloadFolder, XdgDownloadDirIsReadAsTheDesktopDoes) {
  const fs::path home = "/home/ana";
  const struct {
    std::string user_dirs;
    std::optional<fs::path> expected;
  } rows[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ana/Downloads"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9"
       "chargements\"\n",
       "/home/ana/T\xC3\xA9l\xC3\xA9"
       "chargements"},
      {"  XDG_DOWNLOAD_DIR = \"/data/incoming/\"", "/data/incoming/"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a/../b\"", "/home/ana/b"},
      {"XDG_DOWNLOAD_DIR=\"/first\"\nXDG_DOWNLOAD_DIR=\"/second\"\n", "/second"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},  // disabled: set to the home folder
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/home/ana\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},  // relative
      {"XDG_DOWNLOAD_DIR=\"$HOMEWORK/x\"\n", std::nullopt},
      {"# XDG_DOWNLOAD_DIR=\"/x\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR_OLD=\"/x\"\nXDG_DOWNLOADS=\"/y\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/unterminated\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(xdg_download_dir(row.user_dirs, home), row.expected) << row.user_dirs;
}

TEST(DownloadFolder, PlatformsAndFallbacks) {
  PathEnvironment env;
  env.home = "/home/ana";
  const std::optional<std::string> configured = "XDG_DOWNLOAD_DIR=\"$HOME/In\"\n";
  const std::optional<std::string> disabled = "XDG_DOWNLOAD_DIR=\"$HOME/\"\n";
  EXPECT_EQ(download_directory(Platform::Linux, env, configured), fs::path("/home/ana/In"));
  EXPECT_EQ(download_directory(Platform::Linux, env, disabled), fs::path("/home/ana/Downloads"));
  EXPECT_EQ(download_directory(Platform::Linux, env, std::nullopt), fs::path("/home/ana/Downloads"));
  // The setting is only read on Linux; on macOS the same text changes nothing.
  EXPECT_EQ(download_directory(Platform::MacOS, env, configured), fs::path("/home/ana/Downloads"));
  EXPECT_EQ(download_directory(Platform::Linux, PathEnvironment{}, configured), std::nullopt);
}

// The file's bytes; "" when it cannot be read.
std::string read_all(const fs::path& path) { return read_file(path).value_or(""); }

// The temporary stream is closed at the end of the statement, so the bytes can be read back at
// once. It replaces existing content but does not create a missing folder, so the folder has to
// exist first.
void write_all(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Directory order is not defined, so the names are sorted to make listings comparable. Hidden
// files are included, which lets tests notice a leftover partial file. A missing folder throws.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a temporary root of its own, and the download folder is just a path under it
// until something creates it. That way a test can check the creation itself.
class DownloadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/corvane-downloads-XXXXXX";
    root_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path folder() const { return root_ / "Downloads"; }

  // What the engine does with a partial path: creates it exclusively and writes it.
  fs::path write_partial(const std::string& name, const std::string& content) {
    // Asking for the path also creates the folder, so tests that call this first can write other
    // files there afterwards.
    auto partial = partial_download_path(folder(), name);
    EXPECT_TRUE(partial) << partial.error().message;
    std::ofstream(*partial, std::ios::binary) << content;
    return *partial;
  }

  // It is empty until SetUp has run, so folder() means nothing in a constructor.
  fs::path root_;
};

// Asking twice for the same name gives two different paths, although neither file exists yet, so
// downloads of the same name can run side by side.
TEST_F(DownloadFiles, PartialFilesAreHiddenFreeAndInTheFolderWhichIsCreated) {
  auto first = partial_download_path(folder(), "report.csv");
  auto second = partial_download_path(folder(), "report.csv");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(first->parent_path(), folder());
  EXPECT_TRUE(first->filename().string().starts_with(".report.csv."));
  EXPECT_TRUE(first->filename().string().ends_with(".part"));
  EXPECT_NE(*first, *second);
  // Only the path is handed out; creating the file is left to whoever writes the download.
  EXPECT_FALSE(fs::exists(*first));

  write_all(root_ / "file", "x");
  // A folder cannot be made below a regular file, so an error has to come back instead of a path.
  EXPECT_FALSE(partial_download_path(root_ / "file" / "sub", "a.txt"));
}

// Names are tried in order: "report.csv", (1) and (2) are taken, so the file lands on (3). What
// was there before must keep its content.
TEST_F(DownloadFiles, KeptDownloadsNeverReplaceWhatIsThere) {
  // The partial file comes first because making its path creates the folder that the next writes
  // need.
  const fs::path partial = write_partial("report.csv", "new");
  write_all(folder() / "report.csv", "mine");
  write_all(folder() / "report (1).csv", "mine too");
  // A dangling link is a taken name too: its target is not created through it.
  fs::create_symlink(root_ / "elsewhere.csv", folder() / "report (2).csv");

  auto kept = keep_download(partial, folder(), "report.csv");
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(*kept, folder() / "report (3).csv");
  EXPECT_EQ(read_all(*kept), "new");
  EXPECT_EQ(read_all(folder() / "report.csv"), "mine");
  EXPECT_EQ(read_all(folder() / "report (1).csv"), "mine too");
  // exists follows links, so this would be true if the download had been written through the
  // dangling link.
  EXPECT_FALSE(fs::exists(root_ / "elsewhere.csv"));
  // The link is still there under its name, and the partial file has gone, since it became the
  // kept one.
  EXPECT_EQ(names_in(folder()),
            (std::vector<std::string>{"report (1).csv", "report (2).csv", "report (3).csv", "report.csv"}));
}

TEST_F(DownloadFiles, AMissingPartialFileIsAnErrorNotASilentSuccess) {
  // Made by hand because no partial path is requested in this test, and listing a missing folder
  // would throw.
  fs::create_directories(folder());
  auto kept = keep_download(folder() / ".gone.part", folder(), "gone.txt");
  ASSERT_FALSE(kept);
  // The error names the file as the user knows it, not the hidden partial name.
  EXPECT_NE(kept.error().message.find("gone.txt"), std::string::npos) << kept.error().message;
  // A failed attempt must not leave an empty file behind under the final name.
  EXPECT_TRUE(names_in(folder()).empty());
}

// The handler between the shell's events and the files, fed through the fake shell as the
// engine reports downloads.
class DownloadHandling : public DownloadFiles {
 protected:
  static constexpr const char* kAppPage = "https://app.corvane.com/reports";
  // Enough room for each download here to pass the disk check until a test sets free_bytes_ lower.
  static constexpr uint64_t kPlentyFree = uint64_t{100} << 30;

  static AppConfig config() {
    AppConfig config;
    WindowSettings main;
    main.label = "main";
    main.url = "https://app.corvane.com/";
    config.windows.push_back(main);
    return config;
  }
  // The lambda owns a share of the handler, so the app can call it as long as it holds the
  // builder's callback.
  static shell::Builder builder(const std::shared_ptr<DownloadHandler>& handler) {
    shell::Builder builder;
    builder.downloads = [handler](shell::App& app, shell::DownloadEvent& event) {
      handler->handle(app, event);
    };
    return builder;
  }

  // This works only because handler_ is declared above app_: members are built in declaration
  // order, and the builder needs a handler that exists.
  DownloadHandling() : app_(builder(handler_), config()) {}

  void SetUp() override {
    // The base must run first, as it makes the root that folder() is built on. Then the folder is
    // set, because handler setup asks for it when it looks for old partial files.
    DownloadFiles::SetUp();
    download_folder_ = folder();
    ASSERT_TRUE(handler_->setup(app_));
    page_ = open_page("main", kAppPage);
  }

  // The returned pointer belongs to the fake app. The commit gives the page its address and starts
  // its download count, so a window without it would not stand for a loaded page.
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
    // A click is assumed by default, so tests about names, files or disk space do not meet the
    // rule on which pages may start downloads.
    return page_->start_download("https://app.corvane.com/x", suggested, gesture, length);
  }
  void end(uint64_t id, std::optional<std::string> error = std::nullopt, bool cancelled = false) {
    page_->end_download(id, std::move(error), cancelled);
  }

  std::optional<fs::path> download_folder_;
  // Reported for whatever folder is asked about, since the callback below ignores its path.
  uint64_t free_bytes_ = kPlentyFree;
  // The callbacks look at the fixture's members each time they are called, not at copies made
  // here, so changes during a test reach the handler.
  std::shared_ptr<DownloadHandler> handler_ =
      std::make_shared<DownloadHandler>([this] { return download_folder_; },
                                        [this](const fs::path&) -> Result<uint64_t> { return free_bytes_; });
  fake::FakeApp app_;
  fake::FakeWebview* page_ = nullptr;
};

// Two rules meet here: the leading dot is removed, which turns ".report.csv" into "report.csv",
// and then the taken name is numbered. The user's own file keeps its content.
TEST_F(DownloadHandling, AFinishedDownloadIsKeptUnderItsSafeNameAndTheUserIsTold) {
  fs::create_directories(folder());
  write_all(folder() / "report.csv", "mine");
  const auto [id, destination] = start(".report.csv");
  ASSERT_FALSE(destination.empty());
  EXPECT_EQ(fs::path(destination).parent_path(), folder());
  // The handler only names the path, so the test has to write the content as the engine would.
  // Starting the download has already created the folder.
  write_all(destination, "rows");
  testing::internal::CaptureStderr();
  end(id);
  const std::string log = testing::internal::GetCapturedStderr();

  const fs::path kept = folder() / "report (1).csv";
  // Comparing the complete listing also shows that no partial file stays behind.
  EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"report (1).csv", "report.csv"}));
  EXPECT_EQ(read_all(folder() / "report.csv"), "mine");
  EXPECT_EQ(read_all(kept), "rows");
  EXPECT_EQ(log, "download: saved " + kept.string() + "\n");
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
  // The rename makes record.txt appear in one step with its full content. The loop below waits
  // only for the file to exist, so a direct write could be read too early.
  write_all(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".tmp' && mv '" +
                          record.string() + ".tmp' '" + record.string() + "'\n");
  // The stream creates the file without execute permission, and it has to run as a command.
  fs::permissions(recorder, fs::perms::owner_all);
  auto opener = std::make_shared<opener::OpenerService>(opener::Options{recorder.string()});
  ASSERT_TRUE(opener->setup(app_));

  const auto [id, destination] = start("a.txt");
  write_all(destination, "a");
  end(id);
  ASSERT_EQ(app_.notifications().size(), 1u);
  app_.notifications()[0].action->run();

  // The command is a separate process, so its result arrives some time after run returns. Polling
  // every 20 ms keeps the wait short, and the deadline keeps a failure from hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // If the script never ran, read_all gives "" and the comparison fails. One line with the folder
  // shows that a single argument was passed.
  EXPECT_EQ(read_all(record), folder().string() + "\n");
}

TEST_F(DownloadHandling, FailuresLeaveNothingAndSayWhy) {
  const struct {
    const char* what;
    std::string error;
    bool cancelled;
    std::string log;
    // An empty value means that no notice may appear: a cancel is logged but not reported to the
    // user, while a broken download is both.
    std::optional<std::string> notification;
  } rows[] = {
      {"broken", "Connection terminated unexpectedly", false,
       "download: r.csv failed: Connection terminated unexpectedly\n",
       "r.csv could not be downloaded: Connection terminated unexpectedly"},
      {"cancelled", "cancelled", true, "download: r.csv cancelled\n", std::nullopt},
  };
  for (const auto& row : rows) {
    // Notices from earlier rows stay in the list, so only the difference counts.
    const size_t told_before = app_.notifications().size();
    const auto [id, destination] = start("r.csv");
    write_all(destination, "part of it");
    testing::internal::CaptureStderr();
    end(id, row.error, row.cancelled);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.log) << row.what;
    // The folder exists because starting the download created it, and the listing includes hidden
    // names, so a forgotten partial file would show up.
    EXPECT_TRUE(names_in(folder()).empty()) << row.what;
    if (row.notification) {
      ASSERT_EQ(app_.notifications().size(), told_before + 1) << row.what;
      EXPECT_EQ(app_.notifications().back().title, "Download failed");
      EXPECT_EQ(app_.notifications().back().body, *row.notification);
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
  // Each limit is missed by the smallest step: 4 GiB + 1 announced, 1 GiB - 1 free, and 3 GiB - 1
  // free for a 2 GiB download, which would leave one byte less than the floor.
  const struct {
    const char* what;
    // Null selects page_, the app's own page.
    fake::FakeWebview* webview;
    bool gesture;
    std::optional<uint64_t> length;
    uint64_t free;
    // False takes the folder away, which the handler reports as a missing home folder.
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
    free_bytes_ = row.free;
    // The handler fetches the folder and the free space while deciding, so both are in place
    // before the start.
    download_folder_ = row.folder ? std::optional<fs::path>(folder()) : std::nullopt;
    const size_t told_before = app_.notifications().size();
    testing::internal::CaptureStderr();
    const auto [id, destination] =
        webview->start_download("https://host/r", "r.csv", row.gesture, row.length);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.log);
    // Refused means one log line and no path, accepted means a path and no log line; no row may
    // have both or neither.
    EXPECT_EQ(destination.empty(), !row.log.empty());
    EXPECT_EQ(app_.notifications().size(), told_before + (row.notified ? 1 : 0));
    // Ending it removes its partial entry from the running ones before the next row. The log check
    // is already over, so the cancel's own line goes unnoticed.
    if (!destination.empty()) webview->end_download(id, "cancelled", true);
  }
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{});
}

// A page load may start 20 downloads and bring in 4 GiB with all of them; the next page
// load starts afresh.
TEST_F(DownloadHandling, APageLoadsDownloadsAreCappedInNumberAndBytes) {
  std::vector<std::pair<uint64_t, std::string>> started;
  for (unsigned i = 0; i < kMaxDownloadsPerPage; ++i) {
    // The downloads are left running and need no click on this page. The cap counts starts, so the
    // twenty-first is refused whatever its size.
    started.push_back(start("r.csv", false));
    ASSERT_FALSE(started.back().second.empty()) << i;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(start("one-more.csv", false).second, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "download: one-more.csv refused: this page has already started 20 downloads\n");

  // Two of them grow; the one that takes the page past 4 GiB is cancelled and its file goes.
  const auto& [first, first_file] = started[0];
  const auto& [second, second_file] = started[1];
  write_all(first_file, "part");
  write_all(second_file, "part");
  write_all(folder() / "other", "");
  // Each report gives the download's total so far. The page's sum goes from 3 GiB to 4 GiB, and
  // repeating the second report adds nothing; counting it again would make 5 GiB and cancel too
  // soon.
  EXPECT_FALSE(page_->download_progress(first, uint64_t{3} << 30));
  EXPECT_FALSE(page_->download_progress(second, uint64_t{1} << 30));
  EXPECT_FALSE(page_->download_progress(second, uint64_t{1} << 30));  // no new bytes
  testing::internal::CaptureStderr();
  // One byte over 4 GiB. The download that brought it is stopped, and the first one goes on even
  // though it holds more.
  EXPECT_TRUE(page_->download_progress(second, (uint64_t{1} << 30) + 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "download: r.csv cancelled: this page's downloads went past 4 GiB\n");
  // The cancelled file is gone; the other eighteen downloads never had a file written, so they do
  // not appear.
  EXPECT_EQ(names_in(folder()),
            (std::vector<std::string>{fs::path(first_file).filename().string(), "other"}));
  EXPECT_TRUE(app_.notifications().empty());

  page_->commit(kAppPage);
  // A full 4 GiB would be refused if anything from the previous load still counted.
  const auto [id, destination] = start("next.csv", false, uint64_t{4} << 30);
  EXPECT_FALSE(destination.empty());
  handler_->exit(app_);
  // The first download's partial file, left over from the earlier page load, is removed along with
  // the current one's, and the unrelated file stays.
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"other"});
}

TEST_F(DownloadHandling, QuittingRemovesThePartialFilesOfRunningDownloads) {
  write_all(start("a.csv").second, "part");
  write_all(start("b.csv").second, "part");
  write_all(folder() / "kept.csv", "mine");
  // Neither download was ended, so the handler must remember the paths it gave out. "kept.csv" is
  // not one of them.
  handler_->exit(app_);
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"kept.csv"});
}

// What a crash left: the shell's own partial files older than a day go at start; nothing
// else in the folder is touched.
TEST_F(DownloadHandling, StartRemovesOnlyTheShellsStalePartialFiles) {
  // Taken from the file system's own clock, because last_write_time expects its time points.
  const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::create_directories(folder());
  // Writing sets the file's time to now, so the old time has to be applied afterwards.
  auto old_file = [&](const std::string& name) {
    write_all(folder() / name, "x");
    fs::last_write_time(folder() / name, two_days_ago);
  };
  old_file(".report.csv.abcd1234.part");
  old_file(".a.0123456z.part");
  // The name matches, but the file is new: another running copy of the app may still be writing
  // it.
  write_all(folder() / ".fresh.csv.abcd1234.part", "running elsewhere");
  old_file(".report.csv.ABCD1234.part");
  old_file(".report.csv.abcd123.part");
  old_file("report.csv.abcd1234.part");
  old_file(".report.csv.abcd1234.part.txt");
  old_file("notes.part");
  fs::create_directory(folder() / ".dir.abcd1234.part");
  // The directory's name and age both fit, so only its type keeps it from being removed.
  fs::last_write_time(folder() / ".dir.abcd1234.part", two_days_ago);
  old_file("target");
  // Age is read through the link from the old target, which leaves the link itself as the only
  // reason to spare it.
  fs::create_symlink(folder() / "target", folder() / ".link.abcd1234.part");

  // The second setup on this handler does the sweep; the one in SetUp ran before the folder held
  // anything.
  ASSERT_TRUE(handler_->setup(app_));
  EXPECT_EQ(names_in(folder()),
            (std::vector<std::string>{".dir.abcd1234.part", ".fresh.csv.abcd1234.part", ".link.abcd1234.part",
                                      ".report.csv.ABCD1234.part", ".report.csv.abcd123.part",
                                      ".report.csv.abcd1234.part.txt", "notes.part",
                                      "report.csv.abcd1234.part", "target"}));
}

// The click decides first: with it even an empty address passes. Without it, only https pages on
// the app's host, the bare domain or its www host are accepted, so the same host over http is
// refused.
TEST(DownloadPolicy, APageNeedsAClickUnlessItIsTheApps) {
  const std::optional<url::Url> app_url = *url::Url::parse("https://app.corvane.com/");
  const struct {
    bool gesture;
    std::string page;
    bool allowed;
  } rows[] = {
      {false, "https://app.corvane.com/reports", true},
      {false, "https://corvane.com/", true},
      {false, "https://www.corvane.com/x", true},
      {false, "http://app.corvane.com/", false},
      {false, "https://app.corvane.com.evil.example/", false},
      {false, "https://whop.com/checkout", false},
      {false, "", false},
      {false, "about:blank", false},
      {true, "https://elsewhere.example/", true},
      {true, "", true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(download_origin_allowed(row.gesture, row.page, app_url), row.allowed)
        << row.gesture << " " << row.page;
  // With no known app address there is nothing to match a page against, so the app's own page
  // needs a click too.
  EXPECT_FALSE(download_origin_allowed(false, "https://app.corvane.com/", std::nullopt));
}

TEST(DownloadPolicy, CapsAndTheFreeSpaceFloor) {
  constexpr uint64_t GiB = uint64_t{1} << 30;
  // The twentieth download is allowed after 19, and the next is not. An announced length is added
  // to what the page already has: 3 GiB + 1 GiB fits, one byte more does not, and the largest
  // 64-bit length is refused as well.
  const struct {
    PageDownloads page;
    std::optional<uint64_t> length;
    bool refused;
  } caps[] = {
      {{0, 0}, std::nullopt, false}, {{19, 4 * GiB - 1}, std::nullopt, false},
      {{20, 0}, std::nullopt, true}, {{0, 4 * GiB}, std::nullopt, true},
      {{0, 3 * GiB}, GiB, false},    {{0, 3 * GiB}, GiB + 1, true},
      {{0, 0}, UINT64_MAX, true},
  };
  for (const auto& row : caps)
    EXPECT_EQ(page_cap_refusal(row.page, row.length).has_value(), row.refused)
        << row.page.count << " " << row.page.bytes << " " << row.length.value_or(0);
  // Reaching the cap is fine for a download under way, while a new one is refused at that same
  // total.
  EXPECT_FALSE(past_page_byte_cap({1, 4 * GiB}));
  EXPECT_TRUE(past_page_byte_cap({1, 4 * GiB + 1}));

  // What counts is the space left afterwards, at least 1 GiB. An announced length of 0 needs
  // exactly that much free, and a length equal to all the free space leaves nothing.
  const struct {
    uint64_t available;
    std::optional<uint64_t> length;
    bool leaves;
  } space[] = {
      {GiB, std::nullopt, true},       {GiB - 1, std::nullopt, false}, {0, std::nullopt, false},
      {3 * GiB, 2 * GiB, true},        {3 * GiB, 2 * GiB + 1, false},  {GiB, 0, true},
      {UINT64_MAX, UINT64_MAX, false},
  };
  for (const auto& row : space)
    EXPECT_EQ(leaves_free_space(row.available, row.length), row.leaves)
        << row.available << " " << row.length.value_or(0);
}

TEST(DownloadPolicy, OnlyTheShellsOwnOldPartialFilesAreStale) {
  using std::chrono::hours;
  // All conditions must hold together: the name's pattern, a regular file and an age of at least
  // 24 hours. The eight characters must follow a dot, so ".report.csvabcd1234.part" does not
  // match, and neither does an ending in capitals.
  const struct {
    std::string name;
    bool regular;
    std::chrono::seconds age;
    bool stale;
  } rows[] = {
      {".report.csv.abcd1234.part", true, hours(24), true},
      {".r.00000000.part", true, hours(100), true},
      {".report.csv.abcd1234.part", true, hours(23), false},
      {".report.csv.abcd1234.part", false, hours(48), false},
      {"..x.abcd1234.part", true, hours(48), false},
      {"..abcd1234.part", true, hours(48), false},
      {".report.csv.abcd-234.part", true, hours(48), false},
      {".report.csv.abcd12345.part", true, hours(48), false},
      {".report.csvabcd1234.part", true, hours(48), false},
      {".report.csv.abcd1234.PART", true, hours(48), false},
      {".abcd1234.part", true, hours(48), false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(is_stale_partial_download(row.name, row.regular, row.age), row.stale) << row.name;
  // The cleaned name has no leading dot, so the partial name starts with just one, as the
  // recogniser demands. Making a name and checking it here keeps both sides in step.
  auto made = partial_download_path(fs::temp_directory_path(), safe_download_name(".odd name.tar.gz"));
  ASSERT_TRUE(made);
  EXPECT_TRUE(is_partial_download_name(made->filename().string())) << *made;
}

}  // namespace
}  // namespace corvane
