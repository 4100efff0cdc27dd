#include "services/updater/install_place.h"

#include <gtest/gtest.h>

namespace corvane::updater {
namespace {

TEST(InstallPlace, OnlyABundleTheInstallCanReplacePasses) {
  const std::filesystem::path bundle = "/Volumes/Corvane/Corvane.app";
  const std::string move = "; move Corvane" + std::string(kMoveAdvice);
  struct Case {
    const char* name;
    InstallPlace place;
    std::string failure;  // empty: passes
  };
  const Case cases[] = {
      {"writable", {false, false, true, false}, ""},
      {"writable only with the administrator's rights", {false, false, false, true}, ""},
      {"neither writable nor a prompt",
       {false, false, false, false},
       "/Volumes/Corvane/Corvane.app cannot be updated: its folder is not writable and no administrator "
       "prompt "
       "is available" +
           move},
      // The administrator cannot write a disk image or the system's copy either.
      {"read-only volume",
       {false, true, false, true},
       "/Volumes/Corvane/Corvane.app is on a read-only volume (an opened disk image?) and cannot be updated" +
           move},
      {"translocated",
       {true, true, false, true},
       "the system runs Corvane from a temporary read-only copy, which cannot be updated" + move},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status status = check_install_place(c.place, bundle);
    EXPECT_EQ(status ? "" : status.error().message, c.failure);
  }
}

TEST(InstallPlace, TranslocatedPathsAreRecognised) {
  EXPECT_TRUE(is_translocated_path("/private/var/folders/xy/T/AppTranslocation/1A2B-3C/d/Corvane.app"));
  EXPECT_FALSE(is_translocated_path("/Applications/Corvane.app"));
  EXPECT_FALSE(is_translocated_path("/Users/me/AppTranslocation.app"));
}

}  // namespace
}  // namespace corvane::updater
