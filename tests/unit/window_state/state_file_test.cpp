/*
 * Checks the text form of saved window states and the small value types around it. A cache of
 * records is written as indented JSON, read back and compared, and the reader is then given other
 * accepted spellings and a table of malformed texts. The main window's record exists twice, as
 * JSON and as a struct, and several tests compare one against the other. The last two tests cover
 * the range of the flag bits and what counts as a default record.
 */
#include "services/window_state/state_file.h"

#include <gtest/gtest.h>

#include <string>

#include "services/window_state/flags.h"

namespace corvane::window_state {
namespace {

// A bare member without the outer braces, so a test can wrap it once for a valid document or join
// it to itself to get a repeated label.
constexpr const char* kMainRecord =
    R"("main": {"width": 1200, "height": 800, "x": -40, "y": 30, "prev_x": 5, "prev_y": 6,)"
    R"( "maximized": true, "visible": false, "decorated": false, "fullscreen": true})";

// The same ten values as kMainRecord, in field order. Change both together, and the array form and
// the expected text below with them.
SavedWindowState main_record() { return {1200, 800, -40, 30, 5, 6, true, false, false, true}; }

TEST(WindowStateFile, WritesPrettyJsonWithKeysInFieldOrder) {
  EXPECT_EQ(*serialize_window_states({}), "{}");
  // The second record is left at its defaults, which pins them in the output: visible and
  // decorated start true, everything else is zero or false.
  WindowStateCache cache{{"main", main_record()}, {"other", SavedWindowState{}}};
  EXPECT_EQ(*serialize_window_states(cache),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1200,\n"
            "    \"height\": 800,\n"
            "    \"x\": -40,\n"
            "    \"y\": 30,\n"
            "    \"prev_x\": 5,\n"
            "    \"prev_y\": 6,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": false,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": true\n"
            "  },\n"
            "  \"other\": {\n"
            "    \"width\": 0,\n"
            "    \"height\": 0,\n"
            "    \"x\": 0,\n"
            "    \"y\": 0,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
}

TEST(WindowStateFile, ReadsWhatItWrites) {
  // The "extremes" record holds the largest unsigned 32-bit width and both ends of the signed
  // 32-bit range, so a narrower or wrongly signed conversion on either side would show. The
  // accented label checks that text beyond ASCII survives the trip.
  WindowStateCache cache{
      {"main", main_record()},
      {"extremes", {4294967295u, 0, -2147483648, 2147483647, 0, 0, false, true, true, false}},
      {"fenêtre", SavedWindowState{}},
  };
  auto text = serialize_window_states(cache);
  // Stops the test here on failure, since the next line dereferences the result.
  ASSERT_TRUE(text);
  auto read = parse_window_states(*text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, cache);
}

TEST(WindowStateFile, AcceptsOtherKeyOrdersUnknownKeysAndTheArrayForm) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Each text must yield the same single record. In the second, the unknown "extra" object repeats
  // its key "a" and is still accepted, whereas a repeated known field is refused in the next test.
  // The array form has no names, so position alone decides the field: width, height, x, y, prev_x,
  // prev_y, then the four booleans.
  const Case cases[] = {
      {"written form", std::string("{") + kMainRecord + "}"},
      {"keys reordered, unknown keys, surrounding whitespace",
       R"(  {"main": {"fullscreen": true, "decorated": false, "visible": false, "maximized": true,)"
       R"( "prev_y": 6, "prev_x": 5, "y": 30, "x": -40, "height": 800, "width": 1200,)"
       R"( "scale": 2.5, "extra": {"a": 1, "a": 2}}}  )"
       "\n"},
      {"array form", R"({"main": [1200, 800, -40, 30, 5, 6, true, false, false, true]})"},
  };
  for (const auto& c : cases) {
    auto read = parse_window_states(c.text);
    ASSERT_TRUE(read) << c.name << ": " << read.error().message;
    // The parentheses around the expected cache are needed because the preprocessor would
    // otherwise split the macro's arguments at the comma inside the braces.
    EXPECT_EQ(*read, (WindowStateCache{{"main", main_record()}})) << c.name;
  }
  EXPECT_EQ(*parse_window_states("{}"), WindowStateCache{});
}

TEST(WindowStateFile, RejectsMalformedFiles) {
  // Valid by itself, so the cases built from it can fail only through what is added before or
  // after.
  const std::string record = std::string("{") + kMainRecord + "}";
  // The numeric cases sit one step outside the limits: 4294967296 is the largest width plus one,
  // and 2147483648 and -2147483649 lie just past the signed range.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not an object", "[]"},
      {"record is a number", R"({"main": 1})"},
      {"missing fullscreen",
       R"({"main": {"width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false,)"
       R"( "visible": true, "decorated": true}})"},
      {"repeated field",
       R"({"main": {"width": 1, "width": 2, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,)"
       R"( "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"repeated label", std::string("{") + kMainRecord + ", " + kMainRecord + "}"},
      {"trailing characters", record + "x"},
      {"second document", record + "{}"},
      {"comment", "/* c */" + record},
      {"width negative", R"({"main": [-1, 800, 0, 0, 0, 0, false, true, true, false]})"},
      {"width above 32 bits", R"({"main": [4294967296, 800, 0, 0, 0, 0, false, true, true, false]})"},
      {"x above 32 bits", R"({"main": [1, 1, 2147483648, 0, 0, 0, false, true, true, false]})"},
      {"y below 32 bits", R"({"main": [1, 1, 0, -2147483649, 0, 0, false, true, true, false]})"},
      {"fraction", R"({"main": [1.5, 800, 0, 0, 0, 0, false, true, true, false]})"},
      {"number as text", R"({"main": ["1", 800, 0, 0, 0, 0, false, true, true, false]})"},
      {"bool as number", R"({"main": [1, 800, 0, 0, 0, 0, 0, true, true, false]})"},
      {"null field", R"({"main": [1, 800, 0, 0, 0, 0, null, true, true, false]})"},
      {"nine values", R"({"main": [1, 800, 0, 0, 0, 0, false, true, true]})"},
      {"eleven values", R"({"main": [1, 800, 0, 0, 0, 0, false, true, true, false, 1]})"},
      {"invalid UTF-8", "{\"m\xff\": [1, 800, 0, 0, 0, 0, false, true, true, false]}"},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_FALSE(parse_window_states(text)) << name;
  }
}

TEST(WindowStateFlags, BitsAboveTheSixFlagsAreRefused) {
  EXPECT_EQ(static_cast<uint32_t>(*flags_from_bits(0)), 0u);
  // 63 is binary 111111, all six flags set; 64 is the next bit up, the lowest value that must
  // fail.
  EXPECT_EQ(*flags_from_bits(63), WindowStateFlags::All);
  EXPECT_EQ(flags_from_bits(64).error().message, "Invalid state flags bits: 64");
  EXPECT_EQ(flags_from_bits(4294967295u).error().message, "Invalid state flags bits: 4294967295");
}

TEST(SavedWindowState, OnlyTheDefaultRecordCountsAsNoState) {
  EXPECT_TRUE(SavedWindowState{}.is_default());
  SavedWindowState hidden;
  // One field that differs from its default is enough, even with all sizes and positions zero.
  hidden.visible = false;
  EXPECT_FALSE(hidden.is_default());
  SavedWindowState moved;
  moved.prev_x = 1;
  EXPECT_FALSE(moved.is_default());
}

}  // namespace
}  // namespace corvane::window_state
