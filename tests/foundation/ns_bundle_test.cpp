#include <gtest/gtest.h>

#include <cstring>

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_strings_file.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::TempDir;

void put(const std::string& path, const std::string& text) {
  NSFileManager::defaultManager()->createDirectoryAtPath(path.substr(0, path.rfind('/')), true);
  ASSERT_TRUE(ns_data_write_to_file(NSBytes(text.begin(), text.end()), path, true));
}

TEST(NSBundleTest, MainBundleIsTheResourcesFolder) {
  auto bundle = NSBundle::mainBundle();
  EXPECT_EQ(NSString::lastPathComponent(bundle->bundlePath()), "resources");
  EXPECT_FALSE(bundle->bundleIdentifier().empty());
  EXPECT_TRUE(bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").isString());
  EXPECT_TRUE(bundle->objectForInfoDictionaryKey("CFBundleVersion").isString());
}

TEST(NSBundleTest, ResourcesInfoAndTables) {
  TempDir dir;
  std::string root = dir.path().string();
  put(root + "/CurledPages_80.png", "png");
  put(root + "/Presets/Brush/Gel Pen.json", "{}");
  put(root + "/Presets/Brush/Ink.json", "{}");
  put(root + "/Presets/Brush/readme.txt", "");
  put(root + "/en.lproj/Localizable.strings",
      "/* blend names */\n\"Multiply\" = \"Multiply (en)\";\n// tools\n\"Pen \\\"Gel\\\"\" = \"G\\u00e9l\\nPen\";\nBare = value;\n");
  put(root + "/Base.lproj/Tools.strings", "\"Eraser\" = \"Rubber\";");
  ns_data_write_to_file(NSPropertyListSerialization::dataWithPropertyList(
                            NSAny::dictionary({{"CFBundleIdentifier", "com.example.test"}, {"CFBundleVersion", "42"}}),
                            NSPropertyListXMLFormat_v1_0),
                        root + "/Info.plist", true);
  NSBundle::setMainBundlePath(root);
  auto bundle = NSBundle::mainBundle();
  EXPECT_EQ(bundle->pathForResource("CurledPages_80", "png"), root + "/CurledPages_80.png");
  EXPECT_EQ(bundle->pathForResource("CurledPages_80.png", ""), root + "/CurledPages_80.png");
  EXPECT_EQ(bundle->pathForResource("Missing", "png"), "");
  EXPECT_EQ(bundle->pathForResource("Gel Pen", "json", "Presets/Brush"), root + "/Presets/Brush/Gel Pen.json");
  EXPECT_EQ(bundle->pathsForResourcesOfType("json", "Presets/Brush"),
            (std::vector<std::string>{root + "/Presets/Brush/Gel Pen.json", root + "/Presets/Brush/Ink.json"}));
  EXPECT_EQ(bundle->bundleIdentifier(), "com.example.test");
  EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleVersion").string(), "42");
  EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").string(), "1.0");  // default kept

  EXPECT_EQ(NSLocalizedString("Multiply", ""), "Multiply (en)");
  EXPECT_EQ(NSLocalizedString("Pen \"Gel\"", ""), "G\xC3\xA9l\nPen");
  EXPECT_EQ(NSLocalizedString("Bare", ""), "value");
  EXPECT_EQ(NSLocalizedString("Screen", ""), "Screen");  // no entry: the key
  EXPECT_EQ(bundle->localizedStringForKey("Eraser", "", "Tools"), "Rubber");
  EXPECT_EQ(bundle->localizedStringForKey("Smudge", "Fallback", "Tools"), "Fallback");
  NSBundle::setMainBundlePath("");
}

TEST(NSStringsTable, MalformedTablesGiveAnError) {
  for (const char* text : {"\"a\" = ", "\"a\" = \"b\"", "\"unterminated", "= \"b\";", "\"a\" \"b\";"}) {
    NSErrorPtr error;
    EXPECT_TRUE(ns_strings_table_parse(NSBytes(text, text + strlen(text)), &error).isNil()) << text;
    EXPECT_TRUE(error) << text;
  }
  // UTF-16 with a byte-order mark.
  NSBytes utf16 = {0xFF, 0xFE};
  for (char c : std::string("\"k\"=\"v\";")) utf16.insert(utf16.end(), {uint8_t(c), 0});
  EXPECT_EQ(ns_strings_table_parse(utf16), NSAny::dictionary({{"k", "v"}}));
}

}  // namespace
