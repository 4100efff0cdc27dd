/*
 * Holds what all tests of a binary share (certificates, display, fixture server, proxy) and what
 * each test gets for itself (profile, scratch directory, shells). The environment is built once
 * and reached through a file-level pointer; each ShellTest resets the shared server and proxy as
 * it is constructed, so tests do not see each other's handlers or records. Shells start with the
 * shared setup and the test's own profile, and are stopped when the test object is destroyed.
 */
#include "e2e/environment.h"

#include <stdexcept>

namespace corvane::e2e {
namespace {

// Set by the constructor and cleared by the destructor. It does not own the object, which belongs
// to the test framework once registered.
Environment* instance = nullptr;

// Takes one screenshot at a test's first failure, while its windows are still open. The
// folder is looked up when the test starts: a failure is reported with the test framework's
// lock held, and asking it for the current test then would wait on that lock for ever.
class ScreenshotOnFailure : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    taken_ = false;
    if (instance != nullptr) folder_ = instance->test_output_dir();
  }
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    // Only the first failure of a test gets a picture, since later ones often follow from it and
    // would overwrite the same file.
    if (!result.failed() || taken_ || folder_.empty()) return;
    taken_ = true;
    screenshot(folder_ / "failure.png");
  }

 private:
  bool taken_ = false;
  std::filesystem::path folder_;
};

}  // namespace

Environment::Environment(std::filesystem::path shell_binary, std::filesystem::path fixtures_root,
                         std::filesystem::path output_root)
    : shell_binary_(std::move(shell_binary)),
      fixtures_root_(std::move(fixtures_root)),
      output_root_(std::move(output_root)) {
  // The pointer is set before the tests run, so the listener, which the framework owns after
  // Append, finds it at each test's start.
  instance = this;
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenshotOnFailure);
}

Environment::~Environment() {
  if (instance == this) instance = nullptr;
}

Environment& Environment::get() {
  if (instance == nullptr) throw std::logic_error("the e2e environment is not registered");
  return *instance;
}

void Environment::SetUp() {
  // Each step uses earlier ones: the certificates go into the run directory, the server needs the
  // certificates, and the proxy needs the server's ports.
  run_dir_ = std::make_unique<TempDir>("corvane-e2e-run");
  certificates_ = TestCertificates::create(run_dir_->path() / "tls");
  display_ = std::make_unique<Display>(output_root_ / "display");
  server_ = std::make_unique<FixtureServer>(certificates_, fixtures_root_);
  proxy_ = std::make_unique<ForwardingProxy>(server_->https_port(), server_->http_port());
}

void Environment::TearDown() {
  // Taken down in reverse, so the proxy never outlives the server it forwards to.
  proxy_.reset();
  server_.reset();
  display_.reset();
  run_dir_.reset();
}

std::filesystem::path Environment::test_output_dir() const {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name =
      info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "environment";
  std::string safe;
  // Other characters, such as the slash in the names of parameterized tests, become underscores,
  // so "Suite/0.Name" gives the single folder "Suite_0.Name".
  for (char c : name) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
  auto dir = output_root_ / safe;
  std::filesystem::create_directories(dir);
  return dir;
}

ShellTest::ShellTest()
    : profile_(std::make_unique<ShellProfile>()), scratch_("corvane-e2e-test"), launcher_(scratch_.path()) {
  server().clear_handlers();
  server().clear_records();
  env().proxy().refuse_none();
  // Output of an earlier run of the same test would mix with this one's.
  const auto out = env().test_output_dir();
  for (const auto& entry : std::filesystem::directory_iterator(out))
    std::filesystem::remove_all(entry.path());
}

ShellTest::~ShellTest() {
  // The shells stop before their standard error is printed, so the text is complete, and before
  // the members they use, such as the profile, are destroyed.
  for (auto& shell : shells_) shell->stop();
  if (HasFailure()) {
    for (auto& shell : shells_) {
      std::cerr << "---- shell " << shell->pid() << " standard error ----\n"
                << shell->stderr_text() << "----\n";
    }
  }
}

void ShellTest::SetUp() {
  // The skip returns from this function only; a derived SetUp has to check IsSkipped before it
  // goes on.
  if (env().shell_binary().empty()) GTEST_SKIP() << "this build has no corvane-desktop-test binary";
}

ShellOptions ShellTest::default_options() const {
  ShellOptions options;
  options.launcher = launcher_.program();
  return options;
}

Shell& ShellTest::start_shell(const ShellOptions& options) {
  // The vector holds pointers, so a returned reference stays valid when further shells are
  // started.
  shells_.push_back(
      std::make_unique<Shell>(env().shell_setup(), *profile_, options, env().test_output_dir()));
  return *shells_.back();
}

std::optional<WindowId> ShellTest::start_shell_with_window(const ShellOptions& options) {
  Shell& shell = start_shell(options);
  auto window = shell.wait_for_window("Corvane", kStartTimeout);
  // A non-fatal check is used because the function returns a value; callers must test the result
  // before using the window.
  EXPECT_TRUE(window) << "no window titled \"Corvane\" appeared; standard error:\n" << shell.stderr_text();
  return window;
}

void ShellTest::reset_profile() { profile_ = std::make_unique<ShellProfile>(); }

}  // namespace corvane::e2e
