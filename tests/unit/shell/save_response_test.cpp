#include "shell/save_response.h"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

TEST(ContentDisposition, OnlyTheAttachmentTypeAsksForASave) {
  struct Row {
    const char* header;
    bool attachment;
  };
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

TEST(SaveResponse, AttachmentsAndWhatTheEngineCannotShowAreSavedUnlessThereIsNoContent) {
  struct Row {
    int status;
    const char* disposition;
    bool can_show;
    bool saved;
  };
  const Row rows[] = {
      {200, "", true, false},
      {200, "inline; filename=a.pdf", true, false},
      {200, "attachment; filename=a.csv", true, true},
      {200, "", false, true},
      {0, "", false, true},  // not over HTTP (blob:, data:)
      {404, "attachment", true, true},
      {500, "", false, true},
      {204, "attachment", false, false},
      {205, "", false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(should_save_response({r.status, r.disposition, r.can_show}), r.saved)
        << r.status << " " << r.disposition << " " << r.can_show;
  }
}

}  // namespace
}  // namespace corvane::shell
