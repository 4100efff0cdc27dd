/*
 * Checks how the zoom level is parsed, stored and read back, with a temporary folder standing for
 * the configuration directory. Unusable text yields no level, and reading then falls back to 1.0.
 */
#include "lib/zoom_memory.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/atomic_file.h"
#include "temp_home.h"

namespace corvane {
namespace {

TEST(ZoomMemory, FileTextIsReadIntoTheZoomRangeOrRefused) {
  struct Row {
    const char* text;
    std::optional<double> level;
  };
  // Numbers are clamped, not refused: 9 becomes 3.0 and 0.1 becomes 0.5. A string, an array or
  // cut-off JSON gives no level.
  const Row rows[] = {
      {R"({"zoom":1.25})", 1.25},        {R"({"zoom":9})", 3.0},     {R"({"zoom":0.1,"x":1})", 0.5},
      {R"({"zoom":"2"})", std::nullopt}, {R"([1.5])", std::nullopt}, {"", std::nullopt},
      {R"({"zoom":1.5)", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(parse_zoom(r.text), r.level) << r.text;
}

TEST(ZoomMemory, ALevelRememberedIsReadBackAndAMissingOrBrokenFileMeansTheDefault) {
  testing::TempHome home;
  const std::filesystem::path dir = home.root();
  EXPECT_DOUBLE_EQ(remembered_zoom(dir), 1.0);

  ASSERT_TRUE(remember_zoom(dir, 1.75));
  EXPECT_EQ(read_file(dir / kZoomFileName).value_or(""), R"({"zoom":1.75})");
  EXPECT_DOUBLE_EQ(remembered_zoom(dir), 1.75);

  // Opening the stream truncates the valid file, leaving half an object.
  std::ofstream(dir / kZoomFileName) << "{\"zoom\":";
  EXPECT_DOUBLE_EQ(remembered_zoom(dir), 1.0);
}

}  // namespace
}  // namespace corvane
