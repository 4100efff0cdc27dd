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
#include "fake_shell.h"
#include "lib/download_files.h"
#include "lib/download_names.h"
#include "services/opener/opener.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(DownloadNames, SuggestedNamesAreMadeSafe) {
  const std::string long_stem(300, 'a');
  std::string long_utf8;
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
    EXPECT_EQ(safe, row.expected) << testing::PrintToString(row.suggested);
    EXPECT_LE(safe.size(), 200u);
  }
}

TEST(DownloadNames, TakenNamesAreNumberedBeforeTheExtension) {
  const struct {
    std::string name;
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
  EXPECT_EQ(download_directory(Platform::MacOS, env, configured), fs::path("/home/ana/Downloads"));
  EXPECT_EQ(download_directory(Platform::Linux, PathEnvironment{}, configured), std::nullopt);
}

// The file's bytes; "" when it cannot be read.
std::string read_all(const fs::path& path) { return read_file(path).value_or(""); }

void write_all(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DownloadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-downloads-XXXXXX";
    root_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path folder() const { return root_ / "Downloads"; }

  // What the engine does with a partial path: creates it exclusively and writes it.
  fs::path write_partial(const std::string& name, const std::string& content) {
    auto partial = partial_download_path(folder(), name);
    EXPECT_TRUE(partial) << partial.error().message;
    std::ofstream(*partial, std::ios::binary) << content;
    return *partial;
  }

  fs::path root_;
};

TEST_F(DownloadFiles, PartialFilesAreHiddenFreeAndInTheFolderWhichIsCreated) {
  auto first = partial_download_path(folder(), "report.csv");
  auto second = partial_download_path(folder(), "report.csv");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(first->parent_path(), folder());
  EXPECT_TRUE(first->filename().string().starts_with(".report.csv."));
  EXPECT_TRUE(first->filename().string().ends_with(".part"));
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(fs::exists(*first));

  write_all(root_ / "file", "x");
  EXPECT_FALSE(partial_download_path(root_ / "file" / "sub", "a.txt"));
}

TEST_F(DownloadFiles, KeptDownloadsNeverReplaceWhatIsThere) {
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
  EXPECT_FALSE(fs::exists(root_ / "elsewhere.csv"));
  EXPECT_EQ(names_in(folder()),
            (std::vector<std::string>{"report (1).csv", "report (2).csv", "report (3).csv", "report.csv"}));
}

TEST_F(DownloadFiles, AMissingPartialFileIsAnErrorNotASilentSuccess) {
  fs::create_directories(folder());
  auto kept = keep_download(folder() / ".gone.part", folder(), "gone.txt");
  ASSERT_FALSE(kept);
  EXPECT_NE(kept.error().message.find("gone.txt"), std::string::npos) << kept.error().message;
  EXPECT_TRUE(names_in(folder()).empty());
}

// The handler between the shell's events and the files.
class DownloadHandling : public DownloadFiles {
 protected:
  DownloadHandling() : app_(shell::Builder{}, AppConfig{}) {}
  void SetUp() override {
    DownloadFiles::SetUp();
    download_folder_ = folder();
  }

  static shell::DownloadEvent event_of(shell::DownloadEventKind kind, uint64_t id) {
    shell::DownloadEvent event;
    event.kind = kind;
    event.id = id;
    event.url = "https://app.corvane.com/x";
    event.webview_label = "main";
    return event;
  }
  // Started: returns the destination the handler chose ("" when it refused).
  std::string start(uint64_t id, const std::string& suggested) {
    std::string destination;
    shell::DownloadEvent event = event_of(shell::DownloadEventKind::Started, id);
    event.suggested_name = suggested;
    event.destination = &destination;
    handler_.handle(app_, event);
    return destination;
  }
  void end(uint64_t id, shell::DownloadEventKind kind, const std::string& error = {},
           bool cancelled = false) {
    shell::DownloadEvent event = event_of(kind, id);
    event.error = error;
    event.cancelled = cancelled;
    handler_.handle(app_, event);
  }

  fake::FakeApp app_;
  std::optional<fs::path> download_folder_;
  DownloadHandler handler_{[this] { return download_folder_; }};
};

TEST_F(DownloadHandling, AFinishedDownloadIsKeptUnderItsSafeNameAndTheUserIsTold) {
  fs::create_directories(folder());
  write_all(folder() / "report.csv", "mine");
  const std::string destination = start(1, ".report.csv");
  ASSERT_FALSE(destination.empty());
  EXPECT_EQ(fs::path(destination).parent_path(), folder());
  write_all(destination, "rows");
  testing::internal::CaptureStderr();
  end(1, shell::DownloadEventKind::Finished);
  const std::string log = testing::internal::GetCapturedStderr();

  const fs::path kept = folder() / "report (1).csv";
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
  write_all(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".tmp' && mv '" +
                          record.string() + ".tmp' '" + record.string() + "'\n");
  fs::permissions(recorder, fs::perms::owner_all);
  auto opener = std::make_shared<opener::OpenerService>(opener::Options{recorder.string()});
  ASSERT_TRUE(opener->setup(app_));

  write_all(start(7, "a.txt"), "a");
  end(7, shell::DownloadEventKind::Finished);
  ASSERT_EQ(app_.notifications().size(), 1u);
  app_.notifications()[0].action->run();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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
  uint64_t id = 10;
  for (const auto& row : rows) {
    const size_t told_before = app_.notifications().size();
    const std::string destination = start(++id, "r.csv");
    write_all(destination, "part of it");
    testing::internal::CaptureStderr();
    end(id, shell::DownloadEventKind::Failed, row.error, row.cancelled);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.log) << row.what;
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

TEST_F(DownloadHandling, WithoutAFolderTheDownloadIsRefusedAndReportedOnce) {
  download_folder_ = std::nullopt;
  testing::internal::CaptureStderr();
  EXPECT_EQ(start(3, "r.csv"), "");
  // The engine's cancel that follows is not a second report.
  end(3, shell::DownloadEventKind::Failed, "cancelled", true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "download: r.csv failed: there is no home folder to save it in\n");
  ASSERT_EQ(app_.notifications().size(), 1u);
  EXPECT_EQ(app_.notifications()[0].title, "Download failed");
}

TEST_F(DownloadHandling, QuittingRemovesThePartialFilesOfRunningDownloads) {
  write_all(start(4, "a.csv"), "part");
  write_all(start(5, "b.csv"), "part");
  write_all(folder() / "kept.csv", "mine");
  handler_.exit(app_);
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"kept.csv"});
}

}  // namespace
}  // namespace corvane
