// Downloads end to end: files from app pages land whole in the user's download folder under
// their own names, never over a file that is there already, and a download that breaks off
// leaves nothing behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "base/atomic_file.h"
#include "e2e/environment.h"

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Where the targets of downloads.html are (client-area coordinates of their middles).
struct Target {
  int x;
  int y;
};
constexpr Target kReportCsv{150, 200};
constexpr Target kCutOff{550, 200};
constexpr Target kNotShowable{950, 200};
constexpr Target kBlob{150, 500};
constexpr Target kSneakyName{550, 500};

// A CSV of a few hundred kilobytes (many network reads) whose every line names the copy it
// belongs to.
std::string report_csv(int copy) {
  std::string body = "row,copy\n";
  for (int row = 0; body.size() < 300'000; ++row)
    body += std::to_string(row) + "," + std::to_string(copy) + "\n";
  return body;
}

// The file's bytes; "" when it cannot be read.
std::string read_all(const fs::path& path) { return read_file(path).value_or(""); }

void write_all(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The names in `dir`, hidden ones included, sorted; empty when it does not exist.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

size_t count_of(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

class DownloadsE2ETest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (IsSkipped()) return;
    auto copies = std::make_shared<std::atomic<int>>(0);
    server().on(kAppHost, "/export/report.csv", [copies](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"report.csv\"");
      res.set_content(report_csv(++*copies), "text/csv");
    });
    // Promises a megabyte, sends 64 KiB and closes the connection.
    server().on(kAppHost, "/export/cut.csv", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"cut.csv\"");
      res.set_content_provider(1'000'000, "text/csv", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;
        const std::string part(64 * 1024, 'x');
        return sink.write(part.data(), part.size());
      });
    });
    server().on(kAppHost, "/export/data.bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("\x00\x01\x02binary", 9), "application/octet-stream");
    });
    server().on(kAppHost, "/export/sneaky", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"../.profile\"");
      res.set_content("export PATH=/tmp/evil\n", "text/plain");
    });
  }

  fs::path downloads() const { return profile().home() / "Downloads"; }

  // Starts the shell on downloads.html and waits for the page.
  std::optional<WindowId> open_download_page() {
    profile().mark_first_run_done();
    ShellOptions options = default_options();
    options.main_url = "https://" + std::string(kAppHost) + "/downloads";
    const auto window = start_shell_with_window(options);
    if (!window) return std::nullopt;
    const bool loaded =
        server()
            .wait_for_report(
                [](const Report& r) {
                  return r.body.value("kind", "") == "load" && r.body.value("path", "") == "/downloads";
                },
                kStartTimeout)
            .has_value();
    if (!loaded) return std::nullopt;
    return window;
  }

  // Waits until the shell's standard error holds `needle` `count` times. A download passes
  // through the engine's network process and the proxy: it gets a launch's time.
  bool wait_for_log(const std::string& needle, size_t count = 1, milliseconds timeout = kStartTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (count_of(last_shell().stderr_text(), needle) >= count) return true;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  }

  void download(WindowId window, Target target, const std::string& outcome, size_t count = 1) {
    click(window, target.x, target.y);
    ASSERT_TRUE(wait_for_log(outcome, count)) << "no \"" << outcome << "\" after the click";
  }
};

TEST_F(DownloadsE2ETest, AnAttachmentLandsWholeAndAnotherOfTheSameNameIsNumbered) {
  const auto window = open_download_page();
  ASSERT_TRUE(window);

  download(*window, kReportCsv, "download: saved " + (downloads() / "report.csv").string());
  download(*window, kReportCsv, "download: saved " + (downloads() / "report (1).csv").string());

  EXPECT_EQ(names_in(downloads()), (std::vector<std::string>{"report (1).csv", "report.csv"}));
  EXPECT_TRUE(read_all(downloads() / "report.csv") == report_csv(1))
      << "the first download changed or is partial";
  EXPECT_TRUE(read_all(downloads() / "report (1).csv") == report_csv(2));
  // The shell keeps its own files private, but a saved download is the user's like any
  // other file: it gets the user's file mask, not the shell's.
  const mode_t user_mask = ::umask(022);
  ::umask(user_mask);
  EXPECT_EQ(fs::status(downloads() / "report.csv").permissions(), fs::perms(0666 & ~user_mask));
}

TEST_F(DownloadsE2ETest, AFileTheUserHadIsNeverTouchedInTheConfiguredDownloadFolder) {
  const fs::path folder = profile().home() / "Fichiers reçus";
  write_all(profile().config_home() / "user-dirs.dirs",
            "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fichiers "
            "reçus\"\n");
  write_all(folder / "report.csv", "the user's own report\n");
  const auto window = open_download_page();
  ASSERT_TRUE(window);

  download(*window, kReportCsv, "download: saved " + (folder / "report (1).csv").string());

  EXPECT_EQ(read_all(folder / "report.csv"), "the user's own report\n");
  EXPECT_TRUE(read_all(folder / "report (1).csv") == report_csv(1));
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"report (1).csv", "report.csv"}));
  EXPECT_FALSE(fs::exists(downloads()));
}

TEST_F(DownloadsE2ETest, ADownloadCutOffPartWayLeavesNoFile) {
  const auto window = open_download_page();
  ASSERT_TRUE(window);

  download(*window, kCutOff, "download: cut.csv failed: ");
  // The failure is reported once the engine has given up; what it wrote is gone by then.
  EXPECT_EQ(names_in(downloads()), std::vector<std::string>{});
  EXPECT_EQ(count_of(last_shell().stderr_text(), "download: saved"), 0u);

  // The window goes on downloading.
  download(*window, kReportCsv, "download: saved " + (downloads() / "report.csv").string());
  EXPECT_EQ(names_in(downloads()), std::vector<std::string>{"report.csv"});
}

TEST_F(DownloadsE2ETest, UnshowableResponsesBlobsAndHostileNamesLandInTheFolder) {
  const auto window = open_download_page();
  ASSERT_TRUE(window);

  download(*window, kNotShowable, "download: saved " + (downloads() / "data.bin").string());
  download(*window, kBlob, "download: saved " + (downloads() / "notes.txt").string(), 1);
  download(*window, kSneakyName, "download: saved ", 3);

  EXPECT_EQ(read_all(downloads() / "data.bin"), std::string("\x00\x01\x02binary", 9));
  EXPECT_EQ(read_all(downloads() / "notes.txt"), "made in the page\n");
  // The suggested "../.profile" stays in the folder and is not hidden there.
  EXPECT_FALSE(fs::exists(profile().home() / ".profile"));
  const auto names = names_in(downloads());
  ASSERT_EQ(names.size(), 3u) << testing::PrintToString(names);
  for (const auto& name : names) EXPECT_NE(name.front(), '.') << name;
}

// A foreign page in the main window: its cross-origin frame tries a download the moment it
// loads, which the shell refuses for want of a click; the user's click on the page's own
// link still saves its file.
TEST_F(DownloadsE2ETest, AForeignFramesDownloadWithoutAClickIsRefusedWhileAClickedOneLands) {
  auto attachment = [](const std::string& name) {
    return [name](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
      res.set_content("rows of " + name + "\n", "text/csv");
    };
  };
  // The shell trusts the test CA host by host, as main-frame loads meet it: the way to the
  // foreign page passes the frame's host first.
  server().on(kAppHost, "/leave", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<script>location.href = 'https://example.org/on';</script>", "text/html");
  });
  server().on("example.org", "/on", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<script>location.href = 'https://example.com/hostile';</script>", "text/html");
  });
  server().on("example.com", "/hostile", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<!doctype html><body style=\"margin:0\">"
        "<a href=\"/export/clicked.csv\" style=\"position:absolute;left:0;top:100px;width:300px;height:200px;"
        "display:block;background:#dde\">clicked.csv</a>"
        "<iframe src=\"https://example.org/frame\" style=\"position:absolute;left:400px;top:100px\"></iframe>"
        "</body>",
        "text/html");
  });
  server().on("example.org", "/frame", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<script>location.href = '/export/unasked.csv';</script>", "text/html");
  });
  server().on("example.com", "/export/clicked.csv", attachment("clicked.csv"));
  server().on("example.org", "/export/unasked.csv", attachment("unasked.csv"));
  profile().mark_first_run_done();
  ShellOptions options = default_options();
  options.main_url = "https://" + std::string(kAppHost) + "/leave";
  const auto window = start_shell_with_window(options);
  ASSERT_TRUE(window);

  ASSERT_TRUE(
      wait_for_log("download: unasked.csv refused: it was not started by a click, and its page is not the "
                   "app's\n"))
      << last_shell().stderr_text();
  download(*window, kReportCsv, "download: saved " + (downloads() / "clicked.csv").string());
  EXPECT_EQ(names_in(downloads()), std::vector<std::string>{"clicked.csv"});
  EXPECT_EQ(read_all(downloads() / "clicked.csv"), "rows of clicked.csv\n");
  EXPECT_EQ(count_of(last_shell().stderr_text(), "unasked.csv"), 1u);
}

}  // namespace
}  // namespace corvane::e2e
