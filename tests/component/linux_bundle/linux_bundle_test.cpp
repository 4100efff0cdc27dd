// The Linux download as a user gets it: its metadata passes the desktop's own validators,
// its install script puts it in place for one user without root (also under a home folder
// whose name needs quoting), the desktop entry starts the installed program, and the
// uninstall script removes it all but the user's own state.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "desktop_entry_reader.h"
#include "fixtures.h"
#include "services/updater/archive.h"
#include "services/updater/install.h"
#include "services/updater/platform.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using updater::testing::read_text;
using updater::testing::run;
using updater::testing::ScratchDir;
using updater::testing::write_text;

const fs::path kPackageDir = CORVANE_PACKAGE_DIR;
const std::string kIdentifier = "com.corvane.desktop";
const fs::path kDownload = kPackageDir / ("corvane-desktop-" CORVANE_PROJECT_VERSION "-linux-x86_64.tar.gz");

std::string quoted(const fs::path& path) { return updater::shell_quote(path.string()); }

std::set<std::string> files_below(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(dir))
    if (!item.is_directory()) names.insert(item.path().lexically_relative(dir).string());
  return names;
}

TEST(LinuxBundle, DownloadUnpacksToTheBundleAndItsMetadataValidates) {
  ASSERT_TRUE(fs::exists(kDownload)) << kDownload;
  ScratchDir unpacked;
  ASSERT_TRUE(updater::extract_bundle(read_text(kDownload), unpacked.path()));
  const fs::path& bundle = unpacked.path();
  EXPECT_EQ(read_text(bundle / updater::kLinuxBundleMarker), CORVANE_PROJECT_VERSION "\n");
  struct stat info {};
  ASSERT_EQ(::stat((bundle / "corvane-desktop").c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  EXPECT_TRUE(fs::exists(bundle / "web-shell" / "index.html"));
  for (const char* size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "512x512"})
    EXPECT_TRUE(fs::exists(bundle / "share/icons/hicolor" / size / "apps" / (kIdentifier + ".png"))) << size;

  const fs::path entry = bundle / "share/applications" / (kIdentifier + ".desktop");
  const fs::path metainfo = bundle / "share/metainfo" / (kIdentifier + ".metainfo.xml");
  run("desktop-file-validate " + quoted(entry));
  run("appstreamcli validate --no-net --pedantic " + quoted(metainfo) + " >/dev/null");
  EXPECT_EQ(testing::desktop_entry_value(entry, "Name"), "Corvane");
  EXPECT_EQ(testing::desktop_entry_value(entry, "Icon"), kIdentifier);
  EXPECT_NE(read_text(metainfo).find("<release version=\"" CORVANE_PROJECT_VERSION "\""), std::string::npos);
}

TEST(LinuxBundle, InstallsForOneUserAndUninstallKeepsTheirState) {
  // A home folder whose name needs every kind of quoting in a desktop entry's Exec line.
  ScratchDir scratch;
  const fs::path home = scratch.path() / "home of \"Jo\" $USER `x` 100%\\";
  const fs::path download = scratch.path() / "download";
  fs::create_directories(download);
  run("tar xzf " + quoted(kDownload) + " -C " + quoted(download));
  const std::map<fs::path, std::string> state = {
      {home / ".config" / kIdentifier / ".first-run-done", "1"},
      {home / ".cache" / kIdentifier / ".cookies", "cookie"},
      {home / ".local/share" / kIdentifier / "storage", "engine data"},
  };
  for (const auto& [path, content] : state) write_text(path, content);
  // XDG_DATA_HOME counts only when absolute: a relative one falls back to ~/.local/share.
  const std::string env =
      "env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME=" + quoted(home) + " XDG_DATA_HOME=relative ";
  const fs::path data = home / ".local/share";
  const fs::path installed = data / "corvane-desktop" / "Corvane";
  const fs::path entry = data / "applications" / (kIdentifier + ".desktop");

  run(env + "sh " + quoted(download / "Corvane/install.sh") + " >/dev/null");
  EXPECT_EQ(files_below(installed), files_below(download / "Corvane"));
  run("desktop-file-validate " + quoted(entry));
  EXPECT_EQ(testing::desktop_entry_command(entry),
            std::vector<std::string>{(installed / "corvane-desktop").string()});
  EXPECT_TRUE(fs::exists(data / "icons/hicolor/256x256/apps" / (kIdentifier + ".png")));
  EXPECT_TRUE(fs::exists(data / "metainfo" / (kIdentifier + ".metainfo.xml")));
  // The updater replaces only a bundle it recognises, by renames in the bundle's folder:
  // both are the user's own, so no administrator rights are asked for.
  EXPECT_TRUE(fs::exists(installed / updater::kLinuxBundleMarker));
  for (const fs::path& own : {installed, installed.parent_path()}) {
    struct stat owner {};
    ASSERT_EQ(::stat(own.c_str(), &owner), 0);
    EXPECT_EQ(owner.st_uid, ::getuid()) << own;
    EXPECT_TRUE(owner.st_mode & S_IWUSR) << own;
  }

  // Installing again, from the download or from the installed copy, leaves one good install.
  write_text(installed / "stale", "from before");
  run(env + "sh " + quoted(download / "Corvane/install.sh") + " >/dev/null");
  EXPECT_FALSE(fs::exists(installed / "stale"));
  run(env + "sh " + quoted(installed / "install.sh") + " >/dev/null");
  EXPECT_EQ(files_below(installed), files_below(download / "Corvane"));
  std::vector<fs::path> in_install_folder(fs::directory_iterator(installed.parent_path()),
                                          fs::directory_iterator{});
  EXPECT_EQ(in_install_folder, std::vector<fs::path>{installed});

  run(env + "sh " + quoted(installed / "uninstall.sh") + " >/dev/null");
  EXPECT_FALSE(fs::exists(installed.parent_path()));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(fs::exists(data / "metainfo" / (kIdentifier + ".metainfo.xml")));
  for (const auto& icon : fs::recursive_directory_iterator(data / "icons"))
    EXPECT_NE(icon.path().filename(), kIdentifier + ".png") << icon.path();
  for (const auto& [path, content] : state) EXPECT_EQ(read_text(path), content) << path;
}

}  // namespace
}  // namespace corvane
