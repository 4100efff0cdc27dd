/*
 * Parses shortcut text and turns the result back into GTK's accelerator syntax, so
 * parse_accelerator and gtk_accelerator_string are checked as a pair; malformed text must yield an
 * error instead.
 */
#include "shell/accelerator.h"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

TEST(Accelerator, ParsesModifiersAndKeysIntoGtkForm) {
  struct Row {
    const char* text;
    const char* gtk;
  };
  const Row rows[] = {
      {"CmdOrCtrl+Shift+H", "<Primary><Shift>h"},
      {"CmdOrCtrl+R", "<Primary>r"},
      {"commandorcontrol+q", "<Primary>q"},
      {"Ctrl+Alt+Delete", "<Control><Alt>Delete"},
      {"Shift+F11", "<Shift>F11"},
      {"Super+Left", "<Super>Left"},
      {"Option+Plus", "<Alt>plus"},
      {"CmdOrCtrl++", "<Primary>plus"},
      {"CmdOrCtrl+=", "<Primary>equal"},
      {"F5", "F5"},
      {"Escape", "Escape"},
      {"7", "7"},
  };
  for (const auto& r : rows) {
    auto a = parse_accelerator(r.text);
    // A failed row ends the test here, since the next line dereferences the result.
    ASSERT_TRUE(a) << r.text << ": " << a.error().message;
    EXPECT_EQ(gtk_accelerator_string(*a), r.gtk) << r.text;
  }
}

TEST(Accelerator, RejectsUnknownPartsAndMissingKeys) {
  // A trailing separator gives no key: "Ctrl+" fails, although "CmdOrCtrl++" in the table above
  // means the plus key.
  for (const char* text : {"", "Ctrl+", "Hyper+H", "CmdOrCtrl+Shift", "Ctrl+F25", "Ctrl+F0", "Ctrl+Nope"}) {
    EXPECT_FALSE(parse_accelerator(text)) << text;
  }
}

}  // namespace
}  // namespace corvane::shell
