// The demo's terminal lines carry page text and page-chosen URLs; none of it may steer the
// terminal.
#include "narration.h"

#include <gtest/gtest.h>

namespace corvane::demo {
namespace {

TEST(DemoNarrationTest, PrintableReplacesControlCharactersAndKeepsText) {
  struct Case {
    std::string in;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{
           {"loaded / in the main window (1440x900)", "loaded / in the main window (1440x900)"},
           {"\x1b]0;owned\x07title", " ]0;owned title"},  // retitling the terminal
           {"a\x1b[2Jb\rc\nd\x7f", "a [2Jb c d "},        // CSI, carriage return, DEL
           {"x\xc2\x9b"
            "31mred",
            "x 31mred"},                                                              // the C1 CSI, U+009B
           {"caf\xc3\xa9 \xc2\xa0\xe2\x82\xac", "caf\xc3\xa9 \xc2\xa0\xe2\x82\xac"},  // UTF-8 text stays
           {"trailing \xc2", "trailing \xc2"},
       }) {
    EXPECT_EQ(printable(c.in), c.out) << c.in;
  }
}

TEST(DemoNarrationTest, AnOpenCallListsItsArgumentsPrintably) {
  EXPECT_EQ(describe_open({"mailto:help@corvane.com?subject=Hello"}),
            "the shell asked the system to open mailto:help@corvane.com?subject=Hello");
  EXPECT_EQ(describe_open({"https://example.com/\x1b[8m"}),
            "the shell asked the system to open https://example.com/ [8m");
}

}  // namespace
}  // namespace corvane::demo
