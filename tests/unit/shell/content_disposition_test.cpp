/*
 * Checks is_attachment_disposition against header values: only the type before the first semicolon
 * decides, whatever the parameters say.
 */
#include "shell/content_disposition.h"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

TEST(ContentDisposition, OnlyTheAttachmentTypeAsksForASave) {
  struct Row {
    const char* header;
    bool attachment;
  };
  // Letter case and surrounding blanks are ignored, but the type must match whole: "attach" and
  // "attachments" are both refused, and so is the empty type in ";attachment".
  const Row rows[] = {
      {"attachment", true},
      {"attachment; filename=\"report.csv\"", true},
      {"ATTACHMENT;filename=report.csv", true},
      {" \tattachment ; filename=a", true},
      {"inline", false},
      {"inline; filename=\"attachment\"", false},
      {"attachments", false},
      {"attach", false},
      {"form-data; name=attachment", false},
      {"", false},
      {";attachment", false},
  };
  for (const Row& r : rows) EXPECT_EQ(is_attachment_disposition(r.header), r.attachment) << r.header;
}

}  // namespace
}  // namespace corvane::shell
