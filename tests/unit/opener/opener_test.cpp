// The external-opening service: the commands it runs, waiting and not waiting for them,
// and the page commands' scope rule through the bridge of a fake shell.

#include "services/opener/opener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "base/file_mask.h"
#include "bridge/bridge.h"
#include "config/app_config.h"
#include "fake_shell.h"
#include "services/opener/mailto.h"

namespace corvane::opener {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Owns a fresh directory and deletes the whole tree at the end of its scope. As a fixture member
// it is declared first, so it is destroyed after the members that use its files.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the XXXXXX, so it needs a mutable buffer.
    std::string tmpl = (fs::temp_directory_path() / "opener-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Returns an empty string for a file that does not exist, so a log that was never written reads as
// "".
std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A launcher that writes one line per argument and ends with the status in `status`.
fs::path write_recorder(const fs::path& dir, int status) {
  fs::path script = dir / "recorder.sh";
  // The log is appended to, so several launches add up in order. A second call for the same
  // directory replaces the script and its status but keeps the log. The temporary stream is closed
  // at the end of this statement, before anything runs the script.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                        << (dir / "log").string() << "'; done\nexit " << status << "\n";
  // A file made by ofstream has no execute bit, and the script is started as a program.
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

TEST(LaunchCommand, ArgumentsPerPlatform) {
  LauncherSettings mac{Platform::MacOS, std::nullopt, nullptr};
  // This lookup knows a single application, vim; every other name gives nullopt, as for a program
  // that is not installed.
  LauncherSettings linux_settings{
      Platform::Linux, std::nullopt, [](const std::string& id) {
        return id == "vim" ? std::optional<fs::path>("/usr/share/applications/vim.desktop") : std::nullopt;
      }};
  // On Linux a target without a scheme is expected as an absolute path, so "--help" becomes cwd +
  // "/--help" and cannot be read as an option. The macOS rows get the same protection from "--".
  const std::string cwd = fs::current_path().string();
  struct Case {
    const LauncherSettings* settings;
    std::string target;
    std::optional<std::string> with;
    std::string program;
    std::vector<std::string> args;
  };
  // The platform is part of the settings and nothing is launched here, so the rows for both
  // systems run on either one.
  const std::vector<Case> cases = {
      {&mac, "https://example.com/a b", std::nullopt, "/usr/bin/open", {"--", "https://example.com/a b"}},
      {&mac, "-n", std::nullopt, "/usr/bin/open", {"--", "-n"}},
      {&mac, "mailto:a@b.c", "Mail", "/usr/bin/open", {"-a", "Mail", "--", "mailto:a@b.c"}},
      {&linux_settings, "https://example.com/", std::nullopt, "xdg-open", {"https://example.com/"}},
      {&linux_settings, "mailto:a@b.c", std::nullopt, "xdg-open", {"mailto:a@b.c"}},
      {&linux_settings, "--help", std::nullopt, "xdg-open", {cwd + "/--help"}},
      {&linux_settings, "notes.txt", std::nullopt, "xdg-open", {cwd + "/notes.txt"}},
      {&linux_settings,
       "/tmp/x.pdf",
       "vim",
       "gio",
       {"launch", "/usr/share/applications/vim.desktop", "/tmp/x.pdf"}},
  };
  for (const auto& c : cases) {
    auto command = launch_command(*c.settings, c.target, c.with);
    ASSERT_TRUE(command) << c.target << ": " << command.error().message;
    EXPECT_EQ(command->program, c.program) << c.target;
    EXPECT_EQ(command->args, c.args) << c.target;
  }
  // A page never names a path to run, and only installed applications are found.
  for (const char* with : {"/bin/sh", "../../bin/sh", "-e", "firefox;rm", "", "nosuchapp"}) {
    // The explicit std::string makes "" a name that is present but empty. It has to be refused,
    // not treated like nullopt, which selects the default application.
    auto refused = launch_command(linux_settings, "https://example.com/", std::string(with));
    ASSERT_FALSE(refused) << with;
    EXPECT_EQ(refused.error().message, std::string("Unknown application: ") + with);
  }
  // On macOS "Mail" is accepted above as a name, but a path to an application bundle is refused.
  EXPECT_FALSE(launch_command(mac, "https://example.com/", std::string("/Applications/Calculator.app")));
}

TEST(RunLauncher, WaitsAndReportsTheExitStatus) {
  TempDir dir;
  // The log is read straight after the call, which works only because run_and_wait returns after
  // the script has ended. "two words" must stay one argument and so fill one line.
  EXPECT_TRUE(run_and_wait({write_recorder(dir.path(), 0).string(), {"https://example.com/", "two words"}}));
  EXPECT_EQ(read(dir.path() / "log"), "https://example.com/\ntwo words\n");
  // Overwrites the same recorder.sh, now ending with status 3.
  const std::string failing = write_recorder(dir.path(), 3).string();
  auto failed = run_and_wait({failing, {"x"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "Launcher " + failing + " failed with exit status 3");
  auto missing = run_and_wait({"/nonexistent/launcher", {}});
  ASSERT_FALSE(missing);
  // Only the program's path is looked for, so the rest of the message is free to change.
  EXPECT_NE(missing.error().message.find("/nonexistent/launcher"), std::string::npos);
}

TEST(RunLauncher, TheLaunchedProgramGetsTheUsersFileMaskNotTheShells) {
  TempDir dir;
  // The mask belongs to the whole process. 022 plays the user's mask and has to be set before
  // make_created_files_private() tightens it, since the launched programs must get it back; the
  // old mask is restored further down.
  const mode_t saved = ::umask(022);
  make_created_files_private();
  // Another thread of the shell keeps creating files while programs are launched: none of
  // them may come out readable by others.
  std::atomic<bool> launching{true};
  // Only the writer touches this vector until it is joined, so it needs no lock. The stop flag is
  // read while the other thread sets it, so it is atomic.
  std::vector<mode_t> shell_modes;
  std::thread writer([&] {
    for (int i = 0; launching; ++i) {
      // Asks for 0666 so that the mask alone decides the result: 0600 under 077, but 0644 if a
      // launch switched the whole process to 022 even for a moment.
      const fs::path file = dir.path() / ("shell-" + std::to_string(i));
      ::close(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666));
      struct stat info {};
      ::stat(file.c_str(), &info);
      shell_modes.push_back(info.st_mode & 0777);
      ::unlink(file.c_str());
    }
  });
  const fs::path out = dir.path() / "mask";
  // Repeated launches give the writer many chances to create a file in the middle of one. Each
  // shell appends its own mask to the same file.
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(run_and_wait({"/bin/sh", {"-c", "umask >> '" + out.string() + "'"}}));
  }
  launching = false;
  writer.join();
  // umask can only be read by setting it, so this one call both fetches the mask left after the
  // launches and restores the one from before the test.
  const mode_t after = ::umask(saved);
  EXPECT_EQ(after, 077u);
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += "0022\n";
  EXPECT_EQ(read(out), expected);
  // Without any sample the count below would compare 0 with 0 and pass.
  ASSERT_FALSE(shell_modes.empty());
  EXPECT_EQ(std::count(shell_modes.begin(), shell_modes.end(), 0600u), static_cast<long>(shell_modes.size()));
}

TEST(RunLauncher, DetachedOpenReturnsBeforeTheLauncherEnds) {
  const auto start = std::chrono::steady_clock::now();
  // The launcher runs for 3 seconds, so staying under 1 second shows that the call did not wait
  // for it.
  ASSERT_TRUE(run_detached({"sleep", {"3"}}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(Scope, DenyWinsAndEmptyAllowsNothing) {
  bridge::UrlScope scope;
  scope.allow = {bridge::Json{{"url", "https://*"}}, bridge::Json{{"url", "mailto:*"}}};
  struct Case {
    const char* url;
    bool admitted;
  };
  const Case cases[] = {{"https://example.com/x?y#z", true}, {"mailto:someone@example.com", true},
                        {"http://example.com/", false},      {"tel:+15551234", false},
                        {"file:///etc/passwd", false},       {"javascript:alert(1)", false}};
  for (const auto& c : cases) EXPECT_EQ(url_in_scope(scope, c.url), c.admitted) << c.url;
  scope.deny = {bridge::Json{{"url", "https://evil.example/*"}}};
  EXPECT_FALSE(url_in_scope(scope, "https://evil.example/x"));
  // A scope without entries refuses everything; it does not mean that there are no limits.
  EXPECT_FALSE(url_in_scope(bridge::UrlScope{}, "https://example.com/"));
  bridge::UrlScope paths;
  // Path entries use the key "path" instead of "url". The first star stands for "u" in
  // /home/u/Downloads/a.pdf.
  paths.allow = {bridge::Json{{"path", "/home/*/Downloads/*"}}};
  EXPECT_TRUE(path_in_scope(paths, "/home/u/Downloads/a.pdf"));
  EXPECT_FALSE(path_in_scope(paths, "/etc/passwd"));
}

// The mail program gets only the harmless fields, however a page hides another one.
TEST(MailLinks, FileFieldsCannotBeSmuggledToTheMailProgram) {
  struct Case {
    const char* url;
    const char* handed_over;
  };
  // Field names are judged after percent-decoding and without regard to case: %61ttach is attach,
  // and %0Aattach is not a harmless name either. A bare ";" does not separate fields, so
  // subject=a;attach=/etc/passwd stays one subject and its ";" and "=" are encoded.
  const Case cases[] = {
      {"mailto:a@b.c?subject=a&amp;attach=/home/u/.ssh/id_ed25519", "mailto:a@b.c?subject=a"},
      {"mailto:a@b.c?subject=a&AMP;Attachment=/etc/passwd&amp;amp;attach=/etc/shadow",
       "mailto:a@b.c?subject=a"},
      {"mailto:a@b.c?subject=a#&attach=/etc/passwd", "mailto:a@b.c?subject=a"},
      {"mailto:a@b.c#?attach=/etc/passwd", "mailto:a@b.c"},
      {"mailto:a@b.c?subject=a&insert=/etc/passwd", "mailto:a@b.c?subject=a"},
      {"mailto:a@b.c?subject=a;attach=/etc/passwd", "mailto:a@b.c?subject=a%3Battach%3D/etc/passwd"},
      {"MAILTO:a@b.c?ATTACH=x&Attachment=y&InSeRt=z&%61ttach=w&%41TTACHMENT=v&%0Aattach=u", "mailto:a@b.c"},
      {"mailto:a@b.c?attach", "mailto:a@b.c"},
      {"mailto:a@b.c?attach=/a&attach=/b&subject=1&subject=2", "mailto:a@b.c?subject=1&subject=2"},
      // Encoded separators stay encoded inside the value, or make a name that is not harmless.
      {"mailto:a@b.c?subject=a%26attach%3D%2Fetc%2Fpasswd", "mailto:a@b.c?subject=a%26attach%3D/etc/passwd"},
      {"mailto:a@b.c?subject%3Da%26attach=/etc/passwd", "mailto:a@b.c"},
      {"mailto:a@b.c?body=a%23b%3Fc%3Bd%2Be", "mailto:a@b.c?body=a%23b%3Fc%3Bd%2Be"},
      // A literal "&amp;" in a subject ends the subject; what follows is judged as a field.
      {"mailto:a@b.c?subject=Fish%20&amp;%20Chips&amp;attach=/etc/passwd", "mailto:a@b.c?subject=Fish%20"},
      {"mailto:a@b.c?subject=Fish%20&amp;body=Chips", "mailto:a@b.c?subject=Fish%20&body=Chips"},
      {"mailto:a@b.c?", "mailto:a@b.c"},
      {"mailto:a@b.c?&&", "mailto:a@b.c"},
      {"mailto:?to=a@b.c&attach=/etc/passwd", "mailto:?to=a@b.c"},
      // Addresses in the path cannot open a query or a fragment of their own.
      {"mailto:a@b.c%3Fattach=/etc/passwd", "mailto:a@b.c%3Fattach=%2Fetc%2Fpasswd"},
      {"mailto:a@b.c%26attach=x%23y", "mailto:a@b.c%26attach=x%23y"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_mail_link(c.url), c.handed_over) << c.url;
}

TEST(MailLinks, OrdinaryLinksKeepTheirMeaning) {
  struct Case {
    const char* url;
    const char* handed_over;  // nullptr: byte for byte as given
  };
  // The nullptr rows are already in the normal form: lower-case names, percent-encoded values, and
  // an "=" after each name. In subject=%4a%6f&body=100%&cc the escapes become Jo, the lone percent
  // sign becomes %25 and cc gains its "=". A plus is a literal plus, not a space, hence 1%2B1.
  // Links with another scheme pass untouched, even with an attach field.
  const Case cases[] = {
      {"mailto:help@corvane.com", nullptr},
      {"mailto:help@corvane.com?subject=Hello", nullptr},
      {"mailto:first.last+tag@b.c", nullptr},
      {"mailto:a@b.c,d@e.f?cc=g@h.i&bcc=j@k.l&subject=Quarterly%20report", nullptr},
      {"mailto:a@b.c?subject=Caf%C3%A9%20%E2%9C%93&body=line%20one%0D%0Aline%20two", nullptr},
      {"mailto:?to=a@b.c&in-reply-to=%3C1234@mail.example%3E&body=see%20https://app.corvane.com/docs",
       nullptr},
      {"mailto:a@b.c?subject=Tom%20%26%20Jerry:%201%3D1", nullptr},
      // The same fields written otherwise come out in the one form.
      {"mailto:a@b.c?Subject=Hi there&BODY=caf\xc3\xa9", "mailto:a@b.c?subject=Hi%20there&body=caf%C3%A9"},
      {"mailto:a@b.c?subject=%4a%6f&body=100%&cc", "mailto:a@b.c?subject=Jo&body=100%25&cc="},
      {"mailto:a@b.c?subject=1+1", "mailto:a@b.c?subject=1%2B1"},
      {"https://example.com/?attach=/etc/passwd#x", nullptr},
      {"tel:+15551234", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(safe_mail_link(c.url), c.handed_over ? c.handed_over : c.url) << c.url;
  }
}

// A scratch tree: allowed/{a.txt, sub/}, secret.txt, and links out of and within allowed/.
class PathScope : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary directory may itself lie behind a link, as on macOS. Resolved paths are
    // compared with root_, so root_ has to be resolved too.
    root_ = fs::canonical(dir_.path());
    fs::create_directories(root_ / "allowed" / "sub");
    std::ofstream(root_ / "allowed" / "a.txt") << "a";
    std::ofstream(root_ / "secret.txt") << "secret";
    // "out" leads to the secret file outside the allowed folder, while "in" leads to a folder
    // inside it; the two separate a link that must be refused from one that must work.
    fs::create_symlink(root_ / "secret.txt", root_ / "allowed" / "out");
    fs::create_symlink(root_ / "allowed" / "sub", root_ / "allowed" / "in");
    // The pattern is built on the resolved root, because it is matched against resolved paths.
    scope_.allow = {bridge::Json{{"path", (root_ / "allowed" / "*").string()}}};
  }

  TempDir dir_;
  fs::path root_;
  bridge::UrlScope scope_;
};

TEST_F(PathScope, PathsAreResolvedBeforeTheScopeCheck) {
  struct Case {
    std::string path;                  // below the scratch root
    std::optional<std::string> opens;  // what is opened; nullopt: refused
  };
  const std::vector<Case> cases = {
      {"allowed/a.txt", "allowed/a.txt"},
      {"allowed/./sub/../a.txt", "allowed/a.txt"},
      {"allowed/in/new.txt", "allowed/sub/new.txt"},  // a link inside the folder; the file need not exist
      {"allowed/../secret.txt", std::nullopt},
      {"allowed/sub/../../secret.txt", std::nullopt},
      {"allowed/out", std::nullopt},  // a link pointing out of the folder
      {"allowed/in/../../secret.txt", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string path = (root_ / c.path).string();
    auto resolved = scoped_path(scope_, path, std::nullopt);
    if (c.opens) {
      ASSERT_TRUE(resolved) << c.path << ": " << resolved.error().message;
      // The caller gets the resolved path, so what was checked is also what gets opened:
      // allowed/in/new.txt comes back as allowed/sub/new.txt.
      EXPECT_EQ(*resolved, root_ / *c.opens) << c.path;
    } else {
      ASSERT_FALSE(resolved) << c.path << " passed as " << resolved->string();
      // The message repeats the path as it was asked for, not the place it resolved to.
      EXPECT_EQ(resolved.error().message, "Not allowed to open path " + path) << c.path;
    }
  }
  // When an application was named, the refusal mentions it as well.
  EXPECT_EQ(scoped_path(scope_, (root_ / "allowed/out").string(), "vim").error().message,
            "Not allowed to open path " + (root_ / "allowed/out").string() + " with vim");
}

TEST_F(PathScope, RevealItemInDirKeepsToTheScope) {
  bridge::PermissionTable table;
  // The key 1 is the scope number that the grant below ends with; the two have to agree for the
  // command to see scope_.
  table.scopes[1] = scope_;
  // The recorder takes the place of the system's launcher, so each open shows up as a line in the
  // log.
  OpenerService service(Options{write_recorder(dir_.path(), 0).string()});
  const auto plugin = service.plugin();
  // The answer of reveal_item_in_dir for `paths`: nullopt when it resolved, else the message.
  auto reveal = [&](std::vector<std::string> paths) {
    // Shared with the responder, because an answer may still arrive after the wait below has given
    // up and this call has returned.
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = answer->get_future();
    bridge::Invocation inv;
    inv.service = "opener";
    inv.name = "reveal_item_in_dir";
    inv.table = std::make_shared<const bridge::PermissionTable>(table);
    inv.grants = {bridge::CommandGrant{bridge::OriginKind::Local, std::nullopt, {"main"}, {}, 1}};
    inv.args = {{"paths", paths}};
    inv.responder = std::make_shared<bridge::Responder>([answer](Result<bridge::Reply> reply) {
      answer->set_value(reply ? std::nullopt : std::optional<std::string>(reply.error().message));
    });
    (*plugin->find("reveal_item_in_dir"))(std::move(inv));
    // A command that never answers gives a text that matches no expectation, so the test fails
    // instead of hanging.
    return future.wait_for(5s) == std::future_status::ready ? future.get()
                                                            : std::optional<std::string>("no answer");
  };
  const std::string inside = (root_ / "allowed/a.txt").string();
  const std::string escape = (root_ / "allowed/../secret.txt").string();
  // One bad path refuses the whole call. The good path comes first on purpose: the log check below
  // shows that it was not opened before the second one was looked at.
  EXPECT_EQ(reveal({inside, escape}), "Not allowed to open path " + escape);
  EXPECT_EQ(reveal({(root_ / "allowed/out").string()}),
            "Not allowed to open path " + (root_ / "allowed/out").string());
  EXPECT_FALSE(fs::exists(dir_.path() / "log")) << "a refused call opened something";
  EXPECT_EQ(reveal({inside}), std::nullopt);
  // What is opened is the folder holding a.txt, not the file itself.
  EXPECT_EQ(read(dir_.path() / "log"), (root_ / "allowed").string() + "\n");
}

// The page commands through the bridge, as a page of the shell's own origin in "main".
class PageCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    const AppConfig config = build_app_config();
    auto created = bridge::Bridge::create(config);
    ASSERT_TRUE(created);
    bridge_ = *created;
    shell::Builder builder;
    // The page's own scheme gets an empty response; these tests need the page's address, not its
    // content.
    builder.schemes["corvane"] = [](const shell::SchemeRequest&, shell::SchemeResponder r) { r({}); };
    service_ = install(builder, *bridge_, Options{write_recorder(dir_.path(), 0).string()});
    bridge_->install(builder);
    // The builder is moved away here, so the tests reach its schemes and scripts through
    // app_->builder().
    auto rt = fake::build_fake_runtime(std::move(builder), config);
    ASSERT_TRUE(rt);
    runtime_ = std::move(*rt);
    // Borrowed from runtime_, which owns the app; it is valid only while runtime_ lives.
    app_ = &runtime_->fake_app();
  }

  // Opens the window "main" and commits the address, which gives the page its origin. Call it
  // before call(), whose request names only the window and not the address.
  fake::FakeWebview& page(const std::string& url) {
    shell::WindowSpec window_spec;
    window_spec.settings.label = "main";
    window_spec.settings.url = url;
    EXPECT_TRUE(app_->create_window(window_spec));
    auto& view = app_->fake_window("main")->fake_webview();
    view.commit(url);
    return view;
  }

  // The answer to one call: {true, value} or {false, message}.
  std::pair<bool, bridge::Json> call(fake::FakeWebview&, const std::string& command, bridge::Json args) {
    shell::SchemeRequest request;
    request.method = "GET";
    request.headers = {{"corvane-invoke-key", bridge_->invoke_key()},
                       {"corvane-command", command},
                       {"corvane-args", args.dump()}};
    request.webview_label = request.window_label = "main";
    // The reply may come on another thread, or after the loop below has given up, so both the slot
    // and its mutex are shared with the callback.
    auto done = std::make_shared<std::optional<shell::SchemeResponse>>();
    auto mutex = std::make_shared<std::mutex>();
    app_->builder().schemes.at("corvane-ipc")(request, [done, mutex](shell::SchemeResponse r) {
      std::lock_guard lock(*mutex);
      *done = std::move(r);
    });
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < deadline;) {
      // Runs work that a command has queued for the app's main thread, which nothing else does
      // here. It must happen before the lock is taken: a reply given from such a task locks the
      // same mutex and would otherwise deadlock.
      app_->run_pending_tasks();
      std::lock_guard lock(*mutex);
      if (*done) break;
      std::this_thread::sleep_for(1ms);
    }
    std::lock_guard lock(*mutex);
    // Status 204 counts as no answer, as does running out of time.
    if (!*done || (*done)->status == 204) return {false, "no answer"};
    // Status 200 carries the command's value; with another status the body is the error message,
    // also as JSON.
    return {(*done)->status == 200, bridge::Json::parse((*done)->body)};
  }

  TempDir dir_;
  std::shared_ptr<bridge::Bridge> bridge_;
  std::shared_ptr<OpenerService> service_;
  std::unique_ptr<fake::FakeRuntime> runtime_;
  fake::FakeApp* app_ = nullptr;
};

TEST_F(PageCommands, OpenUrlAdmitsHttpsAndMailtoOnly) {
  auto& view = page("corvane://localhost/index.html");
  EXPECT_EQ(call(view, "plugin:opener|open_url", {{"url", "https://example.com/docs"}}),
            std::make_pair(true, bridge::Json(nullptr)));
  EXPECT_EQ(call(view, "plugin:opener|open_url", {{"url", "mailto:help@example.com"}}),
            std::make_pair(true, bridge::Json(nullptr)));
  // The attach field does not refuse the link. It is dropped and the rest is opened, so the third
  // log line equals the second.
  EXPECT_EQ(call(view, "plugin:opener|open_url", {{"url", "mailto:help@example.com?attach=/etc/passwd"}}),
            std::make_pair(true, bridge::Json(nullptr)));
  EXPECT_EQ(read(dir_.path() / "log"),
            "https://example.com/docs\nmailto:help@example.com\nmailto:help@example.com\n");
  EXPECT_EQ(call(view, "plugin:opener|open_url", {{"url", "tel:+15551234"}}),
            std::make_pair(false, bridge::Json("Not allowed to open url tel:+15551234")));
  // The scope is judged before the application: this call fails on its http address, whereas the
  // next one passes the scope and fails on /bin/sh.
  EXPECT_EQ(call(view, "plugin:opener|open_url", {{"url", "http://example.com/"}, {"with", "firefox"}}),
            std::make_pair(false, bridge::Json("Not allowed to open url http://example.com/ with firefox")));
  EXPECT_EQ(call(view, "plugin:opener|open_url", {{"url", "https://example.com/"}, {"with", "/bin/sh"}}),
            std::make_pair(false, bridge::Json("Unknown application: /bin/sh")));
  EXPECT_EQ(call(view, "plugin:opener|open_url", bridge::Json::object()),
            std::make_pair(false, bridge::Json("command open_url missing required key url")));
  // The log is unchanged, so none of the refused calls started the launcher.
  EXPECT_EQ(read(dir_.path() / "log"),
            "https://example.com/docs\nmailto:help@example.com\nmailto:help@example.com\n");
  // Not granted to any page.
  EXPECT_EQ(call(view, "plugin:opener|open_path", {{"path", "/tmp"}}),
            std::make_pair(false, bridge::Json("Command plugin:opener|open_path not allowed by ACL")));
}

TEST_F(PageCommands, HostedAppIsRefusedAndNativeOpensIgnoreTheScope) {
  // The window label is the same as in the other tests; only the page's origin differs, and no
  // grant covers it.
  auto& view = page("https://app.corvane.com/");
  EXPECT_EQ(call(view, "plugin:opener|open_url", {{"url", "https://example.com/"}}),
            std::make_pair(false, bridge::Json("Command plugin:opener|open_url not allowed by ACL")));
  // The native open_url does not wait for the launcher, so this polls until the log changes, for
  // at most 500 times 10 ms. When time runs out, the comparison of the log fails.
  auto open_and_wait = [&](const std::string& url) {
    const std::string before = read(dir_.path() / "log");
    EXPECT_TRUE(open_url(*app_, url));
    for (int i = 0; i < 500 && read(dir_.path() / "log") == before; ++i) std::this_thread::sleep_for(10ms);
  };
  open_and_wait("https://example.com/from-policy");
  // Skipping the scope does not skip the cleaning of mail links: "&amp;" ends the subject and the
  // attach field is dropped.
  open_and_wait("mailto:x@example.com?subject=a&amp;attach=/etc/passwd");
  EXPECT_EQ(read(dir_.path() / "log"), "https://example.com/from-policy\nmailto:x@example.com?subject=a\n");
  EXPECT_EQ(find_opener(*app_), service_);
}

TEST_F(PageCommands, ClickScriptRunsInTheTopFrameOfEveryPage) {
  const auto& scripts = app_->builder().init_scripts;
  auto it = std::find_if(scripts.begin(), scripts.end(),
                         [](const shell::InitScript& s) { return s.source == OPENER_CLICK_SCRIPT; });
  ASSERT_NE(it, scripts.end());
  EXPECT_TRUE(it->main_frame_only);
  // Ties the script to the exact command name used by the bridge tests above, so renaming one
  // without the other is noticed.
  EXPECT_NE(OPENER_CLICK_SCRIPT.find("window.__CORVANE_BRIDGE__.invoke(\"plugin:opener|open_url\""),
            std::string::npos);
  // The bridge's script has to come first although SetUp installs the opener before the bridge,
  // because the click script calls window.__CORVANE_BRIDGE__.
  EXPECT_EQ(scripts.front().source, bridge_->init_script());
}

}  // namespace
}  // namespace corvane::opener
