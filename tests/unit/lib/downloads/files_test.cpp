// What becomes of a download's files: partial files, keeping under a free name.

#include "lib/downloads/files.h"

#include <gtest/gtest.h>

#include "download_folder.h"

namespace corvane::downloads {
namespace {

TEST_F(DownloadFiles, PartialFilesAreHiddenFreeAndInTheFolderWhichIsCreated) {
  auto first = partial_download_path(folder(), "report.csv");
  // Asked for before anything exists under the first path, so the names must differ without
  // relying on a file being there.
  auto second = partial_download_path(folder(), "report.csv");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(first->parent_path(), folder());
  EXPECT_TRUE(first->filename().string().starts_with(".report.csv."));
  EXPECT_TRUE(first->filename().string().ends_with(".part"));
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(fs::exists(*first));

  // A regular file stands where the parent folder should be, so the folder cannot be created.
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
  // The plain name, (1) and (2) are all taken, so the count goes on to (3).
  EXPECT_EQ(*kept, folder() / "report (3).csv");
  EXPECT_EQ(read_all(*kept), "new");
  EXPECT_EQ(read_all(folder() / "report.csv"), "mine");
  EXPECT_EQ(read_all(folder() / "report (1).csv"), "mine too");
  EXPECT_FALSE(fs::exists(root_ / "elsewhere.csv"));
  // The list has no `.part` entry: keeping a download moves the partial file and leaves no copy
  // behind.
  EXPECT_EQ(names_in(folder()),
            (std::vector<std::string>{"report (1).csv", "report (2).csv", "report (3).csv", "report.csv"}));
}

TEST_F(DownloadFiles, AMissingPartialFileIsAnErrorNotASilentSuccess) {
  // The folder is made first so that only the missing partial file can cause the failure.
  fs::create_directories(folder());
  auto kept = keep_download(folder() / ".gone.part", folder(), "gone.txt");
  ASSERT_FALSE(kept);
  EXPECT_NE(kept.error().message.find("gone.txt"), std::string::npos) << kept.error().message;
  // A failed keep must not leave an empty file behind under the wanted name.
  EXPECT_TRUE(names_in(folder()).empty());
}

}  // namespace
}  // namespace corvane::downloads
