#include "lib/local_content.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "temp_home.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

shell::SchemeResponse ask(const shell::SchemeHandler& handler, const std::string& uri,
                          const std::string& page_url = "corvane://localhost/index.html") {
  shell::SchemeRequest request;
  request.uri = uri;
  request.method = "GET";
  request.webview_label = "main";
  request.page_url = page_url;
  shell::SchemeResponse out;
  out.status = -1;
  handler(request, [&](shell::SchemeResponse r) { out = std::move(r); });
  return out;
}

TEST(LocalContent, ServesTheFolderAndNothingOutsideIt) {
  testing::TempHome home;
  const fs::path root = home.root() / "web-shell";
  fs::create_directories(root / "js");
  std::ofstream(root / "index.html") << "<p>hi</p>";
  std::ofstream(root / "js" / "app.js") << "1;";
  std::ofstream(home.root() / "secret.txt") << "secret";
  fs::create_symlink(home.root() / "secret.txt", root / "link.txt");
  auto handler = local_page_handler(root);

  struct Row {
    std::string uri;
    int status;
    std::string body;
    std::string type;
  };
  const Row rows[] = {
      {"corvane://localhost/", 200, "<p>hi</p>", "text/html; charset=utf-8"},
      {"corvane://localhost/index.html?x=1#y", 200, "<p>hi</p>", "text/html; charset=utf-8"},
      {"corvane://localhost/js/app.js", 200, "1;", "text/javascript; charset=utf-8"},
      {"corvane://localhost/js/", 404, "", ""},
      {"corvane://localhost/missing.html", 404, "", ""},
      {"corvane://localhost/../secret.txt", 404, "", ""},
      {"corvane://localhost/%2e%2e/secret.txt", 404, "", ""},
      {"corvane://localhost/js/..%2F..%2Fsecret.txt", 404, "", ""},
      {"corvane://localhost/link.txt", 404, "", ""},
      {"corvane://elsewhere/index.html", 404, "", ""},
  };
  for (const auto& r : rows) {
    auto res = ask(handler, r.uri);
    EXPECT_EQ(res.status, r.status) << r.uri;
    if (r.status == 200) {
      EXPECT_EQ(res.body, r.body) << r.uri;
      EXPECT_EQ(res.content_type, r.type) << r.uri;
    } else {
      EXPECT_EQ(res.body.find("secret"), std::string::npos) << r.uri;
    }
  }
}

TEST(LocalContent, LocalFilesGoOnlyToTheShellsOwnPages) {
  testing::TempHome home;
  const fs::path file = home.root() / "photo.txt";
  std::ofstream(file) << "pixels";
  auto handler = local_file_handler();
  const std::string uri = "corvane-asset://localhost" + file.string();
  EXPECT_EQ(ask(handler, uri).body, "pixels");
  EXPECT_EQ(ask(handler, uri, "https://app.corvane.com/").status, 403);
  EXPECT_EQ(ask(handler, uri, "").status, 403);
  EXPECT_EQ(ask(handler, "corvane-asset://localhost" + home.root().string()).status, 404);
}

}  // namespace
}  // namespace corvane
