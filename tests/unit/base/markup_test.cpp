/*
 * Checks that text from outside, such as a file name, comes out of escaping as literal text in
 * markup.
 */
#include "base/markup.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Markup, MarkupInATextShowsAsText) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  // An ampersand that already starts an entity is escaped again, so the reader sees the entity as
  // typed. Bytes above 0x7F pass through unchanged.
  const Case cases[] = {
      {"report.pdf could not be downloaded: the transfer failed",
       "report.pdf could not be downloaded: the transfer failed"},
      {"<a href=\"https://evil.example/\">update</a>.exe",
       "&lt;a href=&quot;https://evil.example/&quot;&gt;update&lt;/a&gt;.exe"},
      {"<img src='file:///etc/passwd'>", "&lt;img src=&apos;file:///etc/passwd&apos;&gt;"},
      {"Q&amp;A &#x3C;b&gt;.txt", "Q&amp;amp;A &amp;#x3C;b&amp;gt;.txt"},
      {"caf\xc3\xa9 \xe2\x9c\x93.txt", "caf\xc3\xa9 \xe2\x9c\x93.txt"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(markup_escaped(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace corvane
