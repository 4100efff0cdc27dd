/*
 * Checks case folding and trimming as plain byte operations, through tables of inputs and expected
 * results.
 */
#include "base/ascii.h"

#include <gtest/gtest.h>

namespace corvane::ascii {
namespace {

TEST(Ascii, CaseFoldsOnlyAToZ) {
  // The signs @, [, ` and { sit right beside A-Z and a-z, so a range check that is off by one
  // would change them.
  EXPECT_EQ(lower("Content-TYPE: Z@[`{"), "content-type: z@[`{");
  EXPECT_EQ(lower("\xC3\x84rger"), "\xC3\x84rger");  // bytes above 0x7F stay as they are
  struct Row {
    std::string_view a, b;
    bool same;
  };
  // The bytes of @ and `, and of [ and {, differ just in bit 0x20, as A and a do. A comparison
  // that simply masked that bit would call them equal.
  const Row rows[] = {
      {"Set-Cookie", "set-cookie", true},
      {"", "", true},
      {"accept", "accepts", false},
      {"@", "`", false},
      {"[", "{", false},
      {"\xC3\x84", "\xC3\xA4", false},
      {"ETag", "etag", true},
      {"etag", "e-tag", false},
  };
  for (const Row& r : rows) EXPECT_EQ(iequals(r.a, r.b), r.same) << r.a << " " << r.b;
}

TEST(Ascii, TrimsTheGivenBlanksAtBothEndsOnly) {
  struct Row {
    std::string_view text, blanks, trimmed;
  };
  const Row rows[] = {
      {" \tattachment \t", " \t", "attachment"},
      {"a b", " \t", "a b"},
      {"  ", " \t", ""},
      {"", " \t", ""},
      {"\r\nvalue\r\n", " \t", "\r\nvalue\r\n"},
      {"\r\n value \r\n", kHttpWhitespace, "value"},
      {"\tbytes 0-1/2 ", " ", "\tbytes 0-1/2"},
  };
  for (const Row& r : rows) EXPECT_EQ(trim(r.text, r.blanks), r.trimmed) << r.text;
}

}  // namespace
}  // namespace corvane::ascii
