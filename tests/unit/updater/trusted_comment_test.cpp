// The trusted comment the release tool signs is the one the package check reads.

#include "services/updater/trusted_comment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::updater {
namespace {

TEST(TrustedComment, WhatAReleaseSignsIsReadBack) {
  for (const std::string version : {"1.0.4", "v2.0.0-beta.1+build.7", ""}) {
    const std::string comment = release_trusted_comment(1767225600, version);
    EXPECT_EQ(comment, "timestamp:1767225600\tversion:" + version);
    EXPECT_EQ(signed_version(comment), std::optional<std::string_view>(version)) << comment;
  }
}

TEST(TrustedComment, TheVersionIsTheFirstFieldThatNamesOne) {
  const struct {
    std::string comment;
    std::optional<std::string> version;
  } rows[] = {
      {"version:1.2.3", "1.2.3"},
      {"version:1.2.3\ttimestamp:1", "1.2.3"},
      {"timestamp:1\tfile:a.tar.gz\tversion:1.2.3\tversion:9.9.9", "1.2.3"},
      // Only a whole field counts: a "version:" inside another field is not one.
      {"timestamp:1 version:1.2.3", std::nullopt},
      {"file:version:1.2.3", std::nullopt},
      {"timestamp:1", std::nullopt},
      {"", std::nullopt},
      {"version:", ""},
  };
  for (const auto& row : rows) {
    const auto version = signed_version(row.comment);
    EXPECT_EQ(version ? std::optional<std::string>(*version) : std::nullopt, row.version) << row.comment;
  }
}

}  // namespace
}  // namespace corvane::updater
