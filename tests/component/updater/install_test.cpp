// Installing packages over a bundle on real directories.

#include "services/updater/install.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "fixtures.h"
#include "services/updater/updater.h"
#include "test_server.h"

namespace corvane::updater {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Real operations, with chosen calls made to fail and every call recorded.
class ScriptedOperations : public FileOperations {
 public:
  // The errno that exchange reports; 0 lets the real exchange run.
  int exchange_error = 0;
  std::map<int, int> rename_errors;  // call number (1-based) → errno
  bool privileged_works = false;
  std::vector<std::string> calls;
  // The last move handed to the privileged step, kept even when that step then fails; empty means
  // it was not reached.
  std::optional<BundleMove> privileged_move;

  OsStatus exchange(const fs::path& a, const fs::path& b) override {
    // Only the parent folder is recorded, which lets tests tell whether the install worked from
    // the temporary directory or from the bundle's own folder.
    calls.push_back("exchange " + a.parent_path().string());
    if (exchange_error) return tl::unexpected(OsError{exchange_error, "swap failed"});
    return FileOperations::exchange(a, b);
  }
  OsStatus rename(const fs::path& from, const fs::path& to) override {
    // The count goes up before the lookup, so key 1 is the first call. A call made to fail is
    // still counted and recorded, but moves nothing.
    const int number = ++renames;
    calls.push_back("rename " + from.filename().string() + " -> " + to.filename().string());
    if (auto it = rename_errors.find(number); it != rename_errors.end())
      return tl::unexpected(OsError{it->second, "move " + std::to_string(number) + " failed"});
    return FileOperations::rename(from, to);
  }
  Status move_privileged(const BundleMove& move) override {
    privileged_move = move;
    if (!privileged_works) return fail(std::string(kPrivilegedMoveFailed));
    // The base class's rename is called by name, so these two moves skip the counter, the call
    // list and the scripted errors. A test can thus fail rename 1 and still have the privileged
    // step succeed. The second move runs only if the first did.
    return FileOperations::rename(move.installed, move.parked)
        .and_then([&] { return FileOperations::rename(move.extracted, move.installed); })
        .map_error([](const OsError& e) { return Error(e.message); });
  }
  void touch(const fs::path& path) override { calls.push_back("touch " + path.filename().string()); }

 private:
  // Runs for the life of the object, so a test that scripts errors by number needs a fresh object
  // for each install.
  int renames = 0;
};

// The privileged step as root runs it, without asking (the tests run as root): the real
// Linux script, run by the real shell. `tamper` first changes the user's unpacked bundle,
// as another process of the user's could between the unpacking and root's copy.
class PrivilegedScriptOperations : public FileOperations {
 public:
  std::function<void(const fs::path& unpacked)> tamper = [](const fs::path&) {};

  OsStatus exchange(const fs::path&, const fs::path&) override {
    // A permission error is what sends the install on to the privileged move.
    return tl::unexpected(OsError{EACCES, "swap not permitted"});
  }
  Status move_privileged(const BundleMove& move) override {
    // The change has to come before the script starts, since the script makes root's copy.
    tamper(move.extracted);
    return FileOperations::move_privileged(move);
  }
  int run_as_administrator(const std::vector<std::string>& command) override {
    EXPECT_EQ(command.front(), "pkexec");
    // Drops the leading pkexec and runs the rest directly, with the rights of the test process;
    // this is why the tests using it skip themselves unless they run as root.
    return FileOperations::run_as_administrator({command.begin() + 1, command.end()});
  }
  void touch(const fs::path&) override {}
};

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Two hex digits for each byte and a NUL: 32 bytes need 65 characters. The returned pointer is
  // this local array, copied into the string before it goes out of scope.
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  return sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
}

// Gives each test its own scratch tree with an installed "old" bundle and a file outside it that
// must stay untouched. `scratch` has to be declared first, because the paths after it are computed
// from it during construction.
class InstallTest : public ::testing::Test {
 protected:
  ScratchDir scratch;
  fs::path bundle = scratch.path() / "apps" / "Corvane";
  fs::path outside = scratch.path() / "outside";
  // target() copies this pointer when it is called, so a test that replaces `ops` must do so
  // before asking for a target.
  std::shared_ptr<ScriptedOperations> ops = std::make_shared<ScriptedOperations>();

  void SetUp() override {
    write_text(bundle / kLinuxBundleMarker, "");
    write_text(bundle / "corvane", "old");
    // The bait for archives that try to reach out of the bundle: tests check its text, its link
    // count or its owner.
    write_text(outside / "secret", "untouched");
  }

  InstallTarget target(const fs::path& temp_dir) {
    return InstallTarget{bundle, linux_platform(), temp_dir, scratch.path() / "home", ops};
  }
  // The scratch directory also contains the bundle, so work done there is normally on the same
  // file system and a plain swap can succeed.
  InstallTarget target() { return target(scratch.path()); }

  std::string new_package(const std::string& top = "Corvane-1.0.4") {
    ScratchDir source;
    write_text(source.path() / kLinuxBundleMarker, "");
    write_text(source.path() / "corvane", "new");
    write_text(source.path() / "lib" / "data.txt", "data");
    // The link text is relative, so it resolves to the bundle's own lib wherever the bundle ends
    // up.
    fs::create_directory_symlink("lib", source.path() / "current");
    return tar_directory(source.path(), top);
  }

  bool old_bundle_in_place() { return read_text(bundle / "corvane") == "old"; }
  // Looks only at direct children of `dir`, so the temporary directory and the bundle's folder
  // need a call each.
  bool no_work_dirs_left(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().starts_with(".corvane-")) return false;
    return true;
  }
};

TEST_F(InstallTest, APackageReplacesTheBundleWithoutItsTopDirectory) {
  ASSERT_TRUE(install_bundle(target(), new_package()));
  EXPECT_EQ(read_text(bundle / "corvane"), "new");
  // Reads through the `current` link, so it needs both the link and the nested file to have
  // arrived.
  EXPECT_EQ(read_text(bundle / "current" / "data.txt"), "data");
  EXPECT_FALSE(fs::exists(bundle / "Corvane-1.0.4"));
  struct stat info {};
  ASSERT_EQ(::stat(bundle.c_str(), &info), 0);
  // The mask keeps the set-id and sticky bits in the comparison, so the mode must be exactly 0755.
  // A bundle left with the 0700 usual for temporary directories would fail here.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  // The swap is tried first, from a work directory directly inside the temporary directory, and
  // the touch of the new bundle comes last.
  EXPECT_EQ(ops->calls.front(), "exchange " + scratch.path().string());
  EXPECT_EQ(ops->calls.back(), "touch Corvane");
  EXPECT_TRUE(no_work_dirs_left(scratch.path()));
  EXPECT_TRUE(no_work_dirs_left(bundle.parent_path()));
}

TEST_F(InstallTest, ArchivesThatReachOutsideAreRefused) {
  // Each archive starts with a valid marker, so that a refusal comes from the entry that reaches
  // outside and not from a missing marker.
  const std::string marker = std::string("Top/") + kLinuxBundleMarker;
  const fs::path absolute = scratch.path() / "absolute-evil";
  using E = TarEntry;
  struct Case {
    std::string name;
    std::vector<TarEntry> entries;
  } cases[] = {
      {"dot-dot", {{E::File, marker, ""}, {E::File, "Top/../../outside/evil", "x"}}},
      {"absolute", {{E::File, marker, ""}, {E::File, absolute.string(), "x"}}},
      {"through a symlink",
       {{E::File, marker, ""}, {E::Symlink, "Top/link", outside.string()}, {E::File, "Top/link/evil", "x"}}},
      {"hardlink through a symlink",
       {{E::File, marker, ""},
        {E::Symlink, "Top/link", outside.string()},
        {E::Hardlink, "Top/evil", "Top/link/secret"}}},
      {"hardlink with dot-dot",
       {{E::File, marker, ""}, {E::Hardlink, "Top/evil", "Top/../../outside/secret"}}},
      {"hardlink to an absolute path",
       {{E::File, marker, ""}, {E::Hardlink, "Top/evil", (outside / "secret").string()}}},
  };
  // The cases share one installed bundle; the checks at the end of each pass also establish the
  // starting state of the next.
  for (const auto& c : cases) {
    Status installed = install_bundle(target(), make_tar_gz(c.entries));
    EXPECT_FALSE(installed) << c.name;
    if (!installed) {
      const std::string& message = installed.error().message;
      // Both wordings count as a refusal: an entry may be turned down by name or fail while it is
      // being written.
      EXPECT_TRUE(message.starts_with("refusing to unpack `") || message.starts_with("failed to unpack `"))
          << c.name << ": " << message;
    }
    EXPECT_TRUE(old_bundle_in_place()) << c.name;
    EXPECT_FALSE(fs::exists(outside / "evil")) << c.name;
    EXPECT_FALSE(fs::exists(absolute)) << c.name;
    EXPECT_EQ(read_text(outside / "secret"), "untouched") << c.name;
    // A hardlink would leave the text unchanged but raise this count to 2, so the content check
    // alone would miss it.
    EXPECT_EQ(fs::hard_link_count(outside / "secret"), 1u) << c.name;
    EXPECT_TRUE(no_work_dirs_left(scratch.path())) << c.name;
  }
}

TEST_F(InstallTest, InsideHardlinksAndTheEmptyTopEntryAreUnpacked) {
  using E = TarEntry;
  // "Top/" becomes an empty path once the top directory is stripped and must not be taken for a
  // bad name. The hardlink's target also carries the prefix, so it has to be stripped in the same
  // way to find `corvane`.
  std::string package = make_tar_gz({{E::Directory, "Top/", ""},
                                     {E::File, std::string("Top/") + kLinuxBundleMarker, ""},
                                     {E::File, "Top/corvane", "new"},
                                     {E::Hardlink, "Top/alias", "Top/corvane"}});
  ASSERT_TRUE(install_bundle(target(), package));
  EXPECT_EQ(read_text(bundle / "alias"), "new");
  // Two names for one file: the alias was linked, not copied.
  EXPECT_EQ(fs::hard_link_count(bundle / "corvane"), 2u);
}

// What root checks its copy against comes from the package as it is unpacked: implied
// folders, links with their text, hardlinks as their target's content, and later entries
// of a path in place of earlier ones.
TEST_F(InstallTest, UnpackingListsWhatThePackageHolds) {
  using E = TarEntry;
  using K = BundleEntry::Kind;
  const std::string top = "Top/";
  ScratchDir unpacked;
  auto contents = extract_bundle(make_tar_gz({{E::Directory, top, ""},
                                              {E::File, top + "bin/./tool", "v1"},
                                              {E::Hardlink, top + "bin/alias", top + "bin/tool"},
                                              {E::File, top + "bin/tool", "v2"},
                                              {E::Symlink, top + "current", "bin"},
                                              {E::Directory, top + "share//", ""},
                                              {E::Directory, top + "gone/", ""},
                                              {E::Symlink, top + "gone", "share"},
                                              {E::File, top + "empty", ""}}),
                                 unpacked.path());
  ASSERT_TRUE(contents) << contents.error().message;
  // The top directory itself is not listed. "bin" appears although no entry names it, "bin/./tool"
  // is listed as "bin/tool" and "share//" as "share". "gone" comes first as a directory and then
  // as a link, and only the link remains.
  const BundleContents expected{
      {"bin", {K::Directory, "", ""}},
      {"bin/alias", {K::File, sha256_hex("v1"), ""}},
      {"bin/tool", {K::File, sha256_hex("v2"), ""}},
      {"current", {K::Symlink, "", "bin"}},
      {"empty", {K::File, sha256_hex(""), ""}},
      {"gone", {K::Symlink, "", "share"}},
      {"share", {K::Directory, "", ""}},
  };
  EXPECT_EQ(*contents, expected);
  // The alias was linked while the tool held "v1". The later "v2" entry must put a new file at
  // that path; writing into the existing one would change the alias too.
  EXPECT_EQ(read_text(unpacked.path() / "bin" / "alias"), "v1");
  EXPECT_EQ(read_text(unpacked.path() / "bin" / "tool"), "v2");
}

TEST_F(InstallTest, BrokenOrForeignPackagesLeaveTheBundleAlone) {
  struct Case {
    std::string name;
    std::string package;
    // Only the start is compared, which leaves room for details after the fixed text.
    std::string expect_prefix;
  } cases[] = {
      {"not gzip", "plain text", "failed to read the update package: "},
      {"truncated", new_package().substr(0, 200), "failed to read the update package: "},
      {"no marker", make_tar_gz({{TarEntry::File, "Top/corvane", "new"}}),
       "the update package is not an application bundle"},
  };
  for (const auto& c : cases) {
    Status installed = install_bundle(target(), c.package);
    ASSERT_FALSE(installed) << c.name;
    EXPECT_TRUE(installed.error().message.starts_with(c.expect_prefix))
        << c.name << ": " << installed.error().message;
    EXPECT_TRUE(old_bundle_in_place()) << c.name;
  }
  // From here the package is valid and the installed side is not. This has to follow the loop,
  // whose cases need a marked bundle to get as far as the package.
  fs::remove(bundle / kLinuxBundleMarker);
  Status unmarked = install_bundle(target(), new_package());
  ASSERT_FALSE(unmarked);
  EXPECT_EQ(unmarked.error().message,
            bundle.string() +
                " is not an installed application bundle (it has no .corvane-bundle marker), so it is "
                "not replaced");
  EXPECT_TRUE(old_bundle_in_place());
}

TEST_F(InstallTest, AFailedSwapFallsBackToMoves) {
  // EINVAL is what Linux reports when a file system does not support exchanging two paths.
  ops->exchange_error = EINVAL;
  ASSERT_TRUE(install_bundle(target(), new_package()));
  EXPECT_EQ(read_text(bundle / "corvane"), "new");
  // The four calls are the failed exchange, the rename that parks the old bundle as current_app,
  // the rename that brings in the new one, and the touch.
  ASSERT_EQ(ops->calls.size(), 4u);
  EXPECT_EQ(ops->calls[1], "rename Corvane -> current_app");
  EXPECT_TRUE(ops->calls[2].ends_with("-> Corvane"));
  EXPECT_TRUE(no_work_dirs_left(scratch.path()));
}

// With the swap failing, rename 1 parks the old bundle, 2 brings in the new one and 3 puts the old
// one back. Failing 2 alone therefore ends in a rollback, failing 2 and 3 leads to a rescue under
// another name, and failing 4 and 5 as well leaves the old bundle where it was parked.
TEST_F(InstallTest, AFailureBetweenTheMovesRestoresOrRescuesTheOldBundle) {
  const fs::path rescued = bundle.parent_path() / "Corvane (previous version)";
  struct Case {
    std::string name;
    std::map<int, int> rename_errors;
    bool rescue_spot_taken;
    std::string expect;  // message; "<kept>" stands for the kept parked copy
  } cases[] = {
      {"rollback", {{2, EIO}}, false, "move 2 failed"},
      {"rescue",
       {{2, EIO}, {3, EIO}},
       false,
       "failed to install the update and to restore the previous app, which was left at " + rescued.string()},
      {"rescue to home",
       {{2, EIO}, {3, EIO}},
       true,
       "failed to install the update and to restore the previous app, which was left at " +
           (scratch.path() / "home" / "Corvane (previous version)").string()},
      {"nowhere to go",
       {{2, EIO}, {3, EIO}, {4, EIO}, {5, EIO}},
       true,
       "move 2 failed; the previous app was kept at <kept>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases leave different things behind, such as a rescued copy or a missing bundle, so each one
    // rebuilds the whole starting state.
    fs::remove_all(bundle);
    fs::remove_all(rescued);
    fs::remove_all(scratch.path() / "home");
    fs::create_directories(scratch.path() / "home");
    write_text(bundle / kLinuxBundleMarker, "");
    write_text(bundle / "corvane", "old");
    // An occupied name beside the bundle forces the rescue to go to the home directory instead.
    if (c.rescue_spot_taken) fs::create_directories(rescued);
    // A new object also restarts the rename count, which the numbers in the case refer to.
    ops = std::make_shared<ScriptedOperations>();
    ops->exchange_error = EXDEV;
    ops->rename_errors = c.rename_errors;
    Status installed = install_bundle(target(), new_package());
    ASSERT_FALSE(installed);
    std::string message = installed.error().message;
    const std::string kept_marker = "<kept>";
    if (size_t at = c.expect.find(kept_marker); at != std::string::npos) {
      ASSERT_TRUE(message.starts_with(c.expect.substr(0, at))) << message;
      // The message has just been shown to share the text before the marker, so the same offset
      // cuts out the path that the marker stands for.
      fs::path kept = message.substr(at);
      EXPECT_EQ(kept.filename(), "current_app");
      EXPECT_EQ(read_text(kept / "corvane"), "old");  // the only copy survives
      // The parked copy is kept on purpose, so its work directory has to be removed here or the
      // check for leftovers below would fail.
      fs::remove_all(kept.parent_path());
    } else {
      EXPECT_EQ(message, c.expect);
    }
    if (c.name == "rollback") {
      EXPECT_TRUE(old_bundle_in_place());
    }
    if (c.name == "rescue") {
      EXPECT_EQ(read_text(rescued / "corvane"), "old");
    }
    EXPECT_TRUE(no_work_dirs_left(scratch.path()));
  }
}

TEST_F(InstallTest, MissingPermissionGoesThroughThePrivilegedMove) {
  // A permission error from the swap leads to the privileged step, which this first half lets
  // fail: its message is reported and the old bundle stays.
  ops->exchange_error = EACCES;
  Status refused = install_bundle(target(), new_package());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, kPrivilegedMoveFailed);
  EXPECT_TRUE(old_bundle_in_place());
  ASSERT_TRUE(ops->privileged_move);
  EXPECT_EQ(ops->privileged_move->installed, bundle);
  EXPECT_EQ(ops->privileged_move->parked.filename(), "current_app");
  // Staging beside the installed bundle keeps the final renames within one folder, whatever file
  // system the temporary directory is on.
  EXPECT_EQ(ops->privileged_move->staging.parent_path(), bundle.parent_path());
  EXPECT_TRUE(ops->privileged_move->staging.filename().string().starts_with(".corvane-stage-"));

  // The second way in: the swap fails for a reason other than permission, the install falls back
  // to moves, and the first of those is denied.
  ops = std::make_shared<ScriptedOperations>();
  ops->exchange_error = EXDEV;
  ops->rename_errors = {{1, EPERM}};
  ops->privileged_works = true;
  ASSERT_TRUE(install_bundle(target(), new_package()));
  EXPECT_EQ(read_text(bundle / "corvane"), "new");
}

TEST_F(InstallTest, WorkLocationOnAnotherDeviceFallsBackToTheBundlesFolder) {
  struct stat shm {
  }, tmp{};
  // Needs two distinct devices. The test is skipped when /dev/shm is missing or shares the scratch
  // directory's device, since nothing would then force the fallback.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(scratch.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "/dev/shm is not a separate file system here";
  ASSERT_TRUE(install_bundle(target("/dev/shm"), new_package()));
  // The first recorded swap already starts from the bundle's folder, so no swap across devices was
  // tried beforehand.
  EXPECT_EQ(ops->calls.front(), "exchange " + bundle.parent_path().string());
  EXPECT_EQ(read_text(bundle / "corvane"), "new");
  EXPECT_TRUE(no_work_dirs_left(bundle.parent_path()));
}

// The privileged step as root runs it: the user's unpacked bundle is copied into a fresh
// root-owned staging directory next to the old one, given to root with modes nobody
// else can write (links stay links, their targets untouched), checked against the
// package, and swapped in; the staging directory goes, the user's paths are only read.
TEST_F(InstallTest, TheLinuxPrivilegedScriptInstallsARootOwnedCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "the script hands files to root; it runs as root only";
  // A space, both kinds of quote and a dollar sign: a path that the script fails to quote would be
  // split or expanded by the shell.
  const fs::path dir = scratch.path() / "it's \"here\" $HOME";
  const fs::path user = dir / "user";
  // In order: the unpacked bundle, the installed one, the parking place, the staging directory and
  // the expected contents, which are filled in after unpacking.
  BundleMove move{
      user / "new app", dir / "Corvane", user / "backup" / "current_app", dir / ".corvane-stage-abc123", {}};
  ScratchDir source;
  write_text(source.path() / "corvane", "new");
  write_text(source.path() / "lib" / "tool", "#!/bin/sh\n");
  write_text(source.path() / "lib" / "data", "data");
  fs::create_symlink(outside / "secret", source.path() / "link");
  fs::create_directories(move.extracted);
  auto contents = extract_bundle(tar_directory(source.path(), "Corvane"), move.extracted);
  ASSERT_TRUE(contents) << contents.error().message;
  move.contents = *contents;
  // Both files are writable by everyone. The tool has execute bits and must end up as 0755; the
  // data file has none and must end up as 0644.
  ASSERT_EQ(::chmod((move.extracted / "lib" / "tool").c_str(), 04777), 0);
  ASSERT_EQ(::chmod((move.extracted / "lib" / "data").c_str(), 0666), 0);
  // Gives the files an owner other than root, so the ownership checks below mean something. The
  // outside folder is included because a chown that followed the link would show up as a changed
  // owner there.
  run("chown -R -h 65534:65534 " + shell_quote(user.string()) + " " + shell_quote(outside.string()));
  write_text(move.installed / "corvane", "old");
  const fs::path script = scratch.path() / "move.sh";
  auto mode_of = [](const fs::path& path) {
    // lstat describes a link itself rather than its target, so a link in place of a file cannot
    // pass with the target's mode and owner.
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return std::pair<unsigned, unsigned>{info.st_mode & 07777, info.st_uid};
  };

  write_text(script, linux_privileged_script(move));
  run("sh '" + script.string() + "'");
  EXPECT_EQ(read_text(move.installed / "corvane"), "new");
  EXPECT_EQ(mode_of(move.installed), (std::pair<unsigned, unsigned>{0755, 0}));
  EXPECT_EQ(mode_of(move.installed / "lib" / "tool"), (std::pair<unsigned, unsigned>{0755, 0}));
  EXPECT_EQ(mode_of(move.installed / "lib" / "data"), (std::pair<unsigned, unsigned>{0644, 0}));
  EXPECT_EQ(fs::read_symlink(move.installed / "link"), outside / "secret");
  EXPECT_EQ(mode_of(outside / "secret").second, 65534u);
  // symlink_status does not follow links, so even a dangling link left at the staging path would
  // count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(move.staging)));
  EXPECT_EQ(read_text(move.extracted / "corvane"), "new");

  struct Refusal {
    std::string name;
    std::function<void(BundleMove&)> arrange;
  } refusals[] = {
      {"a staging name taken by a planted link",
       [&](BundleMove&) { fs::create_directory_symlink(outside, move.staging); }},
      {"a new bundle that is a link",
       [&](BundleMove& m) {
         m.extracted = user / "linked";
         fs::create_directory_symlink(outside, m.extracted);
       }},
      {"the second move failing: the old bundle goes back",
       [&](BundleMove&) {
         const fs::path shims = scratch.path() / "shims";
         // Stands in for mv: it fails the call whose third argument is `new` and passes the others
         // to /bin/mv, so the old bundle can still be parked and then put back.
         write_text(shims / "mv", "#!/bin/sh\n[ \"$3\" = new ] && exit 1\nexec /bin/mv \"$@\"\n");
         fs::permissions(shims / "mv", fs::perms::owner_all);
       }},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    write_text(move.installed / "corvane", "old");
    // A copy, so that a path changed by one case does not carry over to the next.
    BundleMove attempt = move;
    refusal.arrange(attempt);
    write_text(script, linux_privileged_script(attempt));
    // The shim directory is put first in the search path for each case, but exists only once the
    // last case has created it; the earlier ones find the ordinary mv.
    const std::string path = "PATH='" + (scratch.path() / "shims").string() + "':\"$PATH\" ";
    EXPECT_NE(std::system((path + "sh '" + script.string() + "' 2>/dev/null").c_str()), 0);
    EXPECT_EQ(read_text(move.installed / "corvane"), "old");
    // Present only if the script had gone through a link and worked inside the outside folder.
    EXPECT_FALSE(fs::exists(outside / "new"));
    EXPECT_FALSE(fs::is_directory(fs::symlink_status(move.staging)));  // only a planted link is left
    // Removes the planted link without touching its target; left there, it would block the staging
    // name for the next case.
    fs::remove(move.staging);
  }
}

// What root installs is what the package holds: a change made to the user's unpacked
// bundle before root copies it is found in root's own copy, which is then dropped, and the
// old bundle stays. The real script under a real shell, from install_bundle on.
TEST_F(InstallTest, ThePrivilegedInstallRefusesAnUnpackedBundleChangedBeforeTheCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "the script hands files to root; it runs as root only";
  auto privileged = std::make_shared<PrivilegedScriptOperations>();
  // Resets the installed bundle, sets the change to make, and runs a whole install. The swap is
  // denied in this operations class, so each run goes through the script.
  auto install = [&](std::function<void(const fs::path&)> tamper) {
    fs::remove_all(bundle);
    write_text(bundle / kLinuxBundleMarker, "");
    write_text(bundle / "corvane", "old");
    privileged->tamper = std::move(tamper);
    return install_bundle(InstallTarget{bundle, linux_platform(), scratch.path(), std::nullopt, privileged},
                          new_package());
  };
  // Each change is one that a simpler comparison could miss. "wen" has the same length as "new",
  // so sizes alone would match, and the hidden file would escape a listing by the shell's `*`.
  struct Change {
    std::string name;
    std::function<void(const fs::path&)> tamper;
  } changes[] = {
      {"a file added", [](const fs::path& b) { write_text(b / "lib" / "plugin.so", "planted"); }},
      {"a hidden file added at the top", [](const fs::path& b) { write_text(b / ".profile", "planted"); }},
      {"a file's bytes changed", [](const fs::path& b) { write_text(b / "corvane", "wen"); }},
      {"a file removed", [](const fs::path& b) { fs::remove(b / "lib" / "data.txt"); }},
      {"a file replaced by a link to the same bytes",
       [&](const fs::path& b) {
         // Reading through the link gives the expected bytes, so only a check of the entry's type
         // can tell it from the packaged file.
         write_text(outside / "corvane", "new");
         fs::remove(b / "corvane");
         fs::create_symlink(outside / "corvane", b / "corvane");
       }},
      {"a folder replaced by a link",
       [&](const fs::path& b) {
         // The outside folder holds the same file with the same text; the only difference is that
         // `lib` is now a link.
         fs::create_directories(outside / "lib");
         write_text(outside / "lib" / "data.txt", "data");
         fs::remove_all(b / "lib");
         fs::create_directory_symlink(outside / "lib", b / "lib");
       }},
      {"a link retargeted",
       [](const fs::path& b) {
         // Still a link to a directory, but its text is "." instead of "lib", so the text itself
         // has to be compared.
         fs::remove(b / "current");
         fs::create_directory_symlink(".", b / "current");
       }},
      {"an empty folder added", [](const fs::path& b) { fs::create_directory(b / "empty"); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    Status installed = install(change.tamper);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, kPrivilegedCopyDiffers);
    EXPECT_TRUE(old_bundle_in_place());
    // The bundle must be the sole entry in its folder: no staging directory, parked copy or
    // rescued copy remains beside it.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(bundle.parent_path()), fs::directory_iterator{}),
              std::vector<fs::path>{bundle});
    EXPECT_TRUE(no_work_dirs_left(scratch.path()));
  }

  // The same route without a change must succeed, which shows that the refusals above came from
  // the changes and not from the setup.
  ASSERT_TRUE(install([](const fs::path&) {}));
  EXPECT_EQ(read_text(bundle / "corvane"), "new");
  EXPECT_EQ(fs::read_symlink(bundle / "current"), "lib");
  struct stat info {};
  ASSERT_EQ(::lstat((bundle / "corvane").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_TRUE(no_work_dirs_left(scratch.path()));
}

TEST(PrivilegedScripts, MacScriptStagesForRootAndIsEscapedForAppleScript) {
  using K = BundleEntry::Kind;
  // The installed path holds a double and a single quote, and one link name holds a line break, so
  // that the shell, JSON and AppleScript quoting all have something to escape. The script's text
  // is only inspected here, not run.
  BundleMove move{"/tmp/x/new", "/Applications/Cor\"vane's.app", "/tmp/b/current_app",
                  "/Applications/.corvane-stage-abc123",
                  BundleContents{{"Contents", {K::Directory, "", ""}},
                                 {"Contents/Info.plist", {K::File, sha256_hex("plist"), ""}},
                                 {"Contents/it's\nhere", {K::Symlink, "", "Info.plist"}}}};
  const std::string script = macos_privileged_script(move);
  for (const std::string& part : std::vector<std::string>{
           "stage='/Applications/.corvane-stage-abc123'\n", "mkdir -m 700 -- \"$stage\" || exit 1\n",
           "cd -P -- \"$stage\" && [ -O . ] || exit 1\n", "cp -RPp -- '/tmp/x/new' new ||",
           "chown -R -P -h root:admin new", "chmod -R u=rwX,go=rX new",
           "[ \"$(/usr/bin/shasum -a 256 < \"$1\")\" = \"$2  -\" ]",
           "is_file 'new/Contents/Info.plist' " + sha256_hex("plist") + " &&",
           "is_link 'new/Contents/it'\\''s\nhere' 'Info.plist' &&",
           "[ $(find new | wc -l) -eq 5 ]",  // the top, three paths, one of them on two lines
           "mv -- '/Applications/Cor\"vane'\\''s.app' current_app"})
    EXPECT_NE(script.find(part), std::string::npos) << part << "\n" << script;
  // A missing "exit 3" would give npos, the largest position, and fail this comparison too.
  EXPECT_LT(script.find("exit 3\n"), script.find("osascript -l JavaScript"));  // checked before the swap
  EXPECT_EQ(script.find("rm -rf -- '/tmp"), std::string::npos);  // the user's paths are only read
  const std::string apple = applescript_for(script);
  EXPECT_TRUE(apple.starts_with("do shell script \"umask 022\n"));
  EXPECT_TRUE(apple.ends_with("\" with administrator privileges"));
  // The quote in Cor"vane becomes \" in JSON; AppleScript escaping then doubles the backslash and
  // escapes the quote, giving \\\" in the final text.
  EXPECT_NE(apple.find("renamex_np(\\\"new\\\", \\\"/Applications/Cor\\\\\\\"vane"), std::string::npos)
      << apple;  // JSON \" then AppleScript escaping
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote is added and the string is opened again.
  EXPECT_EQ(shell_quote("a'b"), "'a'\\''b'");
}

// check → download → install, as the update controller drives it.
TEST_F(InstallTest, TheWholeFlowFromFeedToBundle) {
  SigningKey key(scratch.path() / "keys");
  // The handlers below capture the package and the signature by reference. Both are declared
  // before the server, so they are destroyed after it.
  const std::string package = new_package();
  const std::string signature = key.sign(package, "timestamp:1\tversion:1.0.4");
  corvane::testing::TestServer server;
  server.on().Get("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    nlohmann::json manifest = {
        {"version", "1.0.4"},
        {"pub_date", "2024-05-01T12:00:00Z"},
        {"platforms", {{"linux-x86_64-appdir", {{"url", server.url("/pkg")}, {"signature", signature}}}}}};
    res.set_content(manifest.dump(), "application/json");
  });
  server.on().Get("/pkg", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(package, "application/gzip");
  });
  server.start();
  net::HttpClient http;
  UpdaterContext context;
  // One step below the manifest's 1.0.4, so the check has an update to find.
  context.current_version = "1.0.3";
  context.platform = linux_platform();
  context.executable = bundle / "corvane";
  context.temp_dir = scratch.path();
  context.operations = ops;
  context.http = &http;
  context.ca_file = corvane::testing::TestCertificate::shared().cert;
  auto updater = UpdaterService::create(
      {{"endpoints", {server.url("/latest.json")}}, {"pubkey", key.pubkey()}}, context);
  ASSERT_TRUE(updater) << updater.error().message;
  auto checker = updater->check_builder().build();
  ASSERT_TRUE(checker) << checker.error().message;
  auto found = checker->check();
  // Two layers: whether the check worked, then whether it found an update. The message reads the
  // error only when the first one failed.
  ASSERT_TRUE(found && *found) << (found ? "no update" : found.error().message);
  EXPECT_EQ((*found)->install_location, bundle);
  EXPECT_EQ((*found)->pub_date, "2024-05-01T12:00:00Z");
  auto bytes = updater->download(**found);
  ASSERT_TRUE(bytes) << bytes.error().message;
  std::string tampered = *bytes;
  // Flips one bit in the middle of a copy. The length stays the same but the signature no longer
  // matches, so the install must be refused; the original bytes stay intact for the install that
  // follows.
  tampered[tampered.size() / 2] ^= 1;
  EXPECT_FALSE(updater->install(**found, tampered));
  EXPECT_TRUE(old_bundle_in_place());
  ASSERT_TRUE(updater->install(**found, *bytes));
  EXPECT_EQ(read_text(bundle / "corvane"), "new");
}

}  // namespace
}  // namespace corvane::updater
