// Filling bundle templates: each format keeps a value from changing the file's structure,
// and a misspelt placeholder stops the build instead of shipping.
#include "bundle/template_fill.h"

#include <gtest/gtest.h>

#include "bundle/plist_reader.h"

namespace corvane::bundle {
namespace {

TEST(TemplateFill, EscapesEachValueForItsFormat) {
  const TemplateValues values = {
      {"NAME", {"Corvane"}},
      {"TEXT", {"Calls & \"notes\" <here> it's\\ok\nnext\tline"}},
      {"RAW", {"<key>a</key>", true}},
  };
  struct Case {
    TemplateFormat format;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {TemplateFormat::Xml, "<s>@TEXT@</s>",
       "<s>Calls &amp; &quot;notes&quot; &lt;here&gt; it&apos;s\\ok\nnext\tline</s>"},
      {TemplateFormat::Xml, "@RAW@", "<key>a</key>"},
      {TemplateFormat::DesktopEntry, "Comment=@TEXT@",
       "Comment=Calls & \"notes\" <here> it's\\\\ok\\nnext\\tline"},
      {TemplateFormat::Shell, "x=@TEXT@", "x='Calls & \"notes\" <here> it'\\''s\\ok\nnext\tline'"},
      // Text that is not a placeholder stays as it is.
      {TemplateFormat::Xml, "mail@corvane.com @name@ @@ @NAME", "mail@corvane.com @name@ @@ @NAME"},
      {TemplateFormat::Shell, "@NAME@@NAME@ @NAME", "'Corvane''Corvane' @NAME"},
  };
  for (const auto& c : cases) {
    auto filled = fill_template(c.text, values, c.format);
    ASSERT_TRUE(filled) << c.text << ": " << filled.error().message;
    EXPECT_EQ(*filled, c.expected) << c.text;
  }
}

TEST(TemplateFill, RefusesAPlaceholderWithoutValue) {
  auto filled = fill_template("Name=@PRODUCT_NAME@\nExec=@PROGAM@\n", {{"PRODUCT_NAME", {"Corvane"}}},
                              TemplateFormat::DesktopEntry);
  ASSERT_FALSE(filled);
  EXPECT_EQ(filled.error().message, "the template names @PROGAM@, which has no value");
}

TEST(TemplateFill, FormatFollowsTheOutputName) {
  EXPECT_EQ(format_for("Info.plist"), TemplateFormat::Xml);
  EXPECT_EQ(format_for("Corvane.entitlements"), TemplateFormat::Xml);
  EXPECT_EQ(format_for("com.corvane.desktop.metainfo.xml"), TemplateFormat::Xml);
  EXPECT_EQ(format_for("com.corvane.desktop.desktop"), TemplateFormat::DesktopEntry);
  EXPECT_EQ(format_for("install.sh"), TemplateFormat::Shell);
  EXPECT_FALSE(format_for("notes.txt"));
}

TEST(PlistReader, RefusesWhatItCannotRepresent) {
  const std::string cases[] = {
      "<plist><dict><key>a</key></dict></plist>",
      "<plist><dict><key>a</key><true/><key>a</key><false/></dict></plist>",
      "<plist><dict><key>a</key><dict/></dict></plist>",
      "<plist><array/></plist>",
      "<dict><key>a</key><true/></dict>",
      "<plist><dict><key>a</key><true/>",
  };
  for (const auto& xml : cases) EXPECT_FALSE(read_plist_dict(xml)) << xml;
}

}  // namespace
}  // namespace corvane::bundle
