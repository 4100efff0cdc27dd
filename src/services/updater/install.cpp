#include "services/updater/install.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "services/updater/archive.h"

extern char** environ;

namespace corvane::updater {
namespace fs = std::filesystem;
namespace {

constexpr const char* kParkedName = "current_app";
constexpr const char* kStagedName = "new";
constexpr const char* kStagingPrefix = ".corvane-stage-";
// The privileged script's exit status when its copy is not what the package holds.
constexpr int kCopyDiffersStatus = 3;

OsError os_error(int code, const std::string& what) {
  return OsError{code, what + ": " + std::strerror(code)};
}

// Runs a program (no shell in between) and returns its exit status, or -1 when it could
// not be started or did not exit normally.
int run_program(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh directory "<prefix>XXXXXX" that is removed with its content unless kept.
class TempDir {
 public:
  static Result<fs::path> create(const fs::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
      return fail("cannot create a temporary directory in " + parent.string() + ": " + std::strerror(errno));
    return fs::path(pattern);
  }

  explicit TempDir(fs::path path) : path_(std::move(path)) {}
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (keep_) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

  const fs::path& path() const { return path_; }
  void keep() { keep_ = true; }

 private:
  fs::path path_;
  bool keep_ = false;
};

// "<prefix>" and six random letters and digits; nothing is created.
std::string random_name(const std::string& prefix) {
  static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = prefix;
  for (int i = 0; i < 6; ++i) name += kCharacters[randombytes_uniform(sizeof kCharacters - 1)];
  return name;
}

Result<dev_t> device_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail(path.string() + ": " + std::strerror(errno));
  return info.st_dev;
}

bool path_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// The old bundle could not be put back at the install location: move it where the user
// can find it, "<name> (previous version).<extension>" beside the install location or
// in the home folder. When no move works it stays parked and the backup directory is
// kept, so that the only copy of the old bundle is never deleted.
Error rescue(const InstallTarget& target, const fs::path& parked, TempDir& backup, Error carried) {
  if (path_exists(target.install_location) || !path_exists(parked)) return carried;
  const fs::path& location = target.install_location;
  const std::string name = location.stem().string() + " (previous version)" + location.extension().string();
  std::vector<fs::path> folders{location.parent_path()};
  if (target.home) folders.push_back(*target.home);
  for (const auto& folder : folders) {
    const fs::path destination = folder / name;
    if (path_exists(destination)) continue;
    if (target.operations->rename(parked, destination))
      return Error("failed to install the update and to restore the previous app, which was left at " +
                   destination.string());
  }
  if (parked.parent_path() == backup.path()) backup.keep();
  return Error(carried.message + "; the previous app was kept at " + parked.string());
}

}  // namespace

bool OsError::permission_denied() const { return code == EACCES || code == EPERM; }

OsStatus FileOperations::exchange(const fs::path& a, const fs::path& b) {
#ifdef __APPLE__
  if (::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) != 0)
#else
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
#endif
    return tl::unexpected(os_error(errno, "cannot swap " + a.string() + " and " + b.string()));
  return {};
}

OsStatus FileOperations::rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return tl::unexpected(os_error(errno, "cannot move " + from.string() + " to " + to.string()));
  return {};
}

Status FileOperations::move_privileged(const BundleMove& move) {
#ifdef __APPLE__
  // osascript ends with 1 whatever the script's status; the script's own message reaches
  // standard error.
  int status =
      run_as_administrator({"/usr/bin/osascript", "-e", applescript_for(macos_privileged_script(move))});
#else
  int status = run_as_administrator({"pkexec", "/bin/sh", "-c", linux_privileged_script(move)});
#endif
  if (status == kCopyDiffersStatus) return fail(std::string(kPrivilegedCopyDiffers));
  if (status != 0) return fail(std::string(kPrivilegedMoveFailed));
  return {};
}

int FileOperations::run_as_administrator(const std::vector<std::string>& command) {
  return run_program(command);
}

bool FileOperations::administrator_prompt_available() {
#ifdef __APPLE__
  return ::access("/usr/bin/osascript", X_OK) == 0;
#else
  const char* search_path = std::getenv("PATH");
  std::string_view rest = search_path != nullptr ? search_path : "";
  while (!rest.empty()) {
    const size_t end = rest.find(':');
    const std::string_view directory = rest.substr(0, end);
    if (!directory.empty() && ::access((fs::path(directory) / "pkexec").c_str(), X_OK) == 0) return true;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return false;
#endif
}

void FileOperations::touch(const fs::path& path) { run_program({"touch", path.string()}); }

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

namespace {

// The number of lines `find` prints for the staged bundle: its top directory, then each
// path, a name with a line break taking more than one.
size_t listing_lines(const BundleContents& contents) {
  size_t lines = 1;
  for (const auto& [path, entry] : contents) lines += 1 + std::count(path.begin(), path.end(), '\n');
  return lines;
}

// Checks root's staged copy against the package's contents: each path with its kind (a
// link is never taken for what it points to), a file's SHA-256 as `sha256` prints it for
// its standard input ("<hex>  -"), a link's text; then that `find` lists nothing more.
// Everything it reads lies in root's staging directory. A copy that differs is removed and
// the script exits with kCopyDiffersStatus before anything is moved.
std::string contents_check(const BundleContents& contents, const std::string& sha256) {
  std::string script;
  auto line = [&script](const std::string& text) { script += text + "\n"; };
  line("is_file() { [ -f \"$1\" ] && [ ! -L \"$1\" ] && [ \"$(" + sha256 + " < \"$1\")\" = \"$2  -\" ]; }");
  line("is_folder() { [ -d \"$1\" ] && [ ! -L \"$1\" ]; }");
  line("is_link() { [ -L \"$1\" ] && [ \"$(readlink \"$1\")\" = \"$2\" ]; }");
  line("if ! {");
  for (const auto& [path, entry] : contents) {
    const std::string staged = shell_quote(std::string(kStagedName) + "/" + path);
    switch (entry.kind) {
      case BundleEntry::Kind::File:
        line("  is_file " + staged + " " + entry.sha256 + " &&");
        break;
      case BundleEntry::Kind::Directory:
        line("  is_folder " + staged + " &&");
        break;
      case BundleEntry::Kind::Symlink:
        line("  is_link " + staged + " " + shell_quote(entry.target) + " &&");
        break;
    }
  }
  line("  [ $(find " + std::string(kStagedName) + " | wc -l) -eq " + std::to_string(listing_lines(contents)) +
       " ]; }; then");
  line("  echo " + shell_quote(std::string(kPrivilegedCopyDiffers)) + " >&2");
  line("  leave");
  line("  exit " + std::to_string(kCopyDiffersStatus));
  line("fi");
  return script;
}

// The common start of both privileged scripts. A fresh staging directory next to the
// install location, made by root (mkdir fails rather than reuse anything) and entered at
// once: the later steps name everything in it relative to it, so a name swapped in the
// install location's folder cannot redirect them, and the check that root owns the
// directory entered refuses a symbolic link planted before the `cd`. The new bundle is
// copied in without following symbolic links, given to `owner` with modes that only root
// can write, and checked against the package's contents with `sha256`. `leave` removes
// the staging directory with what is left in it.
std::string staging_steps(const BundleMove& move, const std::string& owner, const std::string& sha256) {
  const std::string staged = kStagedName;
  std::string script;
  auto line = [&script](const std::string& text) { script += text + "\n"; };
  line("umask 022");
  line("stage=" + shell_quote(move.staging.string()));
  line("mkdir -m 700 -- \"$stage\" || exit 1");
  line("cd -P -- \"$stage\" && [ -O . ] || exit 1");
  line("leave() { rm -rf -- " + staged + " " + kParkedName + "; cd / && rmdir -- \"$stage\"; }");
  line("if ! cp -RPp -- " + shell_quote(move.extracted.string()) + " " + staged + " ||");
  line("   [ -L " + staged + " ] || [ ! -d " + staged + " ] ||");
  line("   ! chown -R -P -h " + owner + " " + staged + " ||");
  line("   ! chmod -R u=rwX,go=rX " + staged + "; then");
  line("  leave");
  line("  exit 1");
  line("fi");
  return script + contents_check(move.contents, sha256);
}

// The two moves with rollback, run in the staging directory: the old bundle is parked
// there, the staged one put in its place; when that fails the old one goes back. `mv` is
// the move command with its options.
std::string moves_with_rollback(const std::string& mv, const std::string& installed,
                                const std::string& indent) {
  std::string script;
  auto line = [&](const std::string& text) { script += indent + text + "\n"; };
  line("if ! " + mv + " " + installed + " " + kParkedName + "; then");
  line("  leave");
  line("  exit 1");
  line("fi");
  line("if ! " + mv + " " + kStagedName + " " + installed + "; then");
  line("  " + mv + " " + kParkedName + " " + installed + " && leave");
  line("  exit 1");
  line("fi");
  line("leave");
  return script;
}

}  // namespace

std::string linux_privileged_script(const BundleMove& move) {
  return staging_steps(move, "root:root", "sha256sum") +
         moves_with_rollback("mv -T --", shell_quote(move.installed.string()), "");
}

std::string macos_privileged_script(const BundleMove& move) {
  // The paths enter the JavaScript as JSON string literals, and the JavaScript enters the
  // shell single-quoted. The scripting host runs in the staging directory, so the staged
  // bundle is named relative to it. RENAME_SWAP is 2.
  const std::string javascript =
      "ObjC.import('stdlib');"
      "ObjC.bindFunction('renamex_np', ['int', ['char *', 'char *', 'unsigned int']]);"
      "$.renamex_np(" +
      nlohmann::json(kStagedName).dump() + ", " + nlohmann::json(move.installed.string()).dump() +
      ", 2) === 0 ? 'swapped' : 'failed'";
  std::string script = staging_steps(move, "root:admin", "/usr/bin/shasum -a 256");
  auto line = [&script](const std::string& text) { script += text + "\n"; };
  line("result=$(/usr/bin/osascript -l JavaScript -e " + shell_quote(javascript) + ")");
  line("if [ \"$result\" = swapped ]; then");
  line("  leave");
  line("elif [ \"$result\" = failed ]; then");
  script += moves_with_rollback("mv --", shell_quote(move.installed.string()), "  ");
  line("else");
  line("  leave");
  line("  exit 1");
  line("fi");
  return script;
}

std::string applescript_for(std::string_view script) {
  std::string escaped;
  for (char c : script) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return "do shell script \"" + escaped + "\" with administrator privileges";
}

namespace {

// Where the new bundle is unpacked and the old one kept meanwhile: the first candidate on
// the install location's device, `device`, so that the bundles move by renaming.
Result<fs::path> work_location(const InstallTarget& target, dev_t device) {
  for (const fs::path& candidate : {target.temp_dir, target.install_location.parent_path()}) {
    if (auto candidate_device = device_of(candidate); candidate_device && *candidate_device == device)
      return candidate;
  }
  return fail(std::string(kNotSameDevice));
}

// The new bundle in the old one's place with the process's own rights: swapped in one step
// where the file system can, else the old one parked and the new one moved in, the old one
// put back when that fails. The error of the step that failed; the old bundle is then at
// its place unless putting it back failed too.
OsStatus move_unprivileged(FileOperations& ops, const BundleMove& move) {
  OsStatus swapped = ops.exchange(move.extracted, move.installed);
  if (swapped || swapped.error().permission_denied()) return swapped;
  if (OsStatus parked = ops.rename(move.installed, move.parked); !parked) return parked;
  OsStatus placed = ops.rename(move.extracted, move.installed);
  if (!placed) (void)ops.rename(move.parked, move.installed);
  return placed;
}

// move_unprivileged, and the privileged moves when a step of it was denied for want of
// rights. The error the user is to hear of: the privileged one's when it ran.
Status move_into_place(FileOperations& ops, const BundleMove& move) {
  OsStatus moved = move_unprivileged(ops, move);
  if (moved) return {};
  if (!moved.error().permission_denied()) return fail(moved.error().message);
  return ops.move_privileged(move);
}

}  // namespace

Status install_bundle(const InstallTarget& target, std::string_view package) {
  const fs::path& location = target.install_location;
  FileOperations& ops = *target.operations;
  auto device = device_of(location);
  if (!device) return fail(device.error());
  if (!target.platform.bundle_marker.empty() && !path_exists(location / target.platform.bundle_marker))
    return fail(location.string() + " is not an installed application bundle (it has no " +
                target.platform.bundle_marker + " marker), so it is not replaced");

  auto work = work_location(target, *device);
  if (!work) return fail(work.error());
  auto backup_path = TempDir::create(*work, ".corvane-backup-");
  if (!backup_path) return fail(backup_path.error());
  TempDir backup(*backup_path);
  auto extract_path = TempDir::create(*work, ".corvane-update-");
  if (!extract_path) return fail(extract_path.error());
  TempDir extracted(*extract_path);

  auto contents = extract_bundle(package, extracted.path());
  if (!contents) return fail(contents.error());
  if (!target.platform.bundle_marker.empty() &&
      !path_exists(extracted.path() / target.platform.bundle_marker))
    return fail("the update package is not an application bundle (it has no " +
                target.platform.bundle_marker + " marker)");
  if (::chmod(extracted.path().c_str(), 0755) != 0)
    return fail("cannot set the permissions of " + extracted.path().string() + ": " + std::strerror(errno));

  const BundleMove move{extracted.path(), location, backup.path() / kParkedName,
                        location.parent_path() / random_name(kStagingPrefix), std::move(*contents)};
  if (Status moved = move_into_place(ops, move); !moved) {
    // A privileged step that could not put the old bundle back left it in its staging
    // directory.
    const fs::path parked = path_exists(move.parked) ? move.parked : move.staging / kParkedName;
    return fail(rescue(target, parked, backup, moved.error()));
  }
  ops.touch(location);
  return {};
}

}  // namespace corvane::updater
