#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/ns_string.h"

namespace {

TEST(NSStringCompare, LocalizedStandardCompareIsNumericAndCaseInsensitive) {
  std::vector<std::string> names = {"Sketch 10", "sketch 2", "Sketch 1", "Album", "sketch", "Sketch 02b",
                                    "Sketch 2a", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89 2", "B"};
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return NSString::localizedStandardCompare(a, b) == NSOrderedAscending;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"Album", "B", "sketch", "Sketch 1", "sketch 2", "Sketch 2a", "Sketch 02b",
                                             "Sketch 10", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89 2"}));
  EXPECT_EQ(NSString::localizedStandardCompare("a", "a"), NSOrderedSame);
  EXPECT_EQ(NSString::localizedStandardCompare("x99999999999999999999999", "x100000000000000000000000"),
            NSOrderedAscending);
  EXPECT_EQ(NSString::caseInsensitiveCompare("ABC", "abd"), NSOrderedAscending);
}

TEST(NSStringPaths, ComponentOperations) {
  struct Case {
    const char* path;
    const char* last;
    const char* ext;
    const char* parent;
    const char* noExt;
  };
  const Case cases[] = {
      {"/a/b/export.png", "export.png", "png", "/a/b", "/a/b/export"},
      {"/a/b/", "b", "", "/a", "/a/b"},
      {"/a", "a", "", "/", "/a"},
      {"/", "/", "", "/", "/"},
      {"name", "name", "", "", "name"},
      {"dir.inkmoor/file", "file", "", "dir.inkmoor", "dir.inkmoor/file"},
      {"/x/.hidden", ".hidden", "", "/x", "/x/.hidden"},
      {"a.tar.gz", "a.tar.gz", "gz", "", "a.tar"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NSString::lastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(NSString::pathExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(NSString::stringByDeletingLastPathComponent(c.path), c.parent) << c.path;
    EXPECT_EQ(NSString::stringByDeletingPathExtension(c.path), c.noExt) << c.path;
  }
  EXPECT_EQ(NSString::stringByAppendingPathComponent("/a/", "b.json"), "/a/b.json");
  EXPECT_EQ(NSString::stringByAppendingPathComponent("/", "b"), "/b");
  EXPECT_EQ(NSString::stringByAppendingPathComponent("", "b"), "b");
  EXPECT_EQ(NSString::stringByAppendingPathExtension("/a/b", "png"), "/a/b.png");
  EXPECT_EQ(NSString::pathComponents("/a//b"), (std::vector<std::string>{"/", "a", "b"}));
}

TEST(NSStringText, SplitsTrimsAndReplaces) {
  // Accented and non-Latin letters count as alphanumeric.
  auto nonWord = NSCharacterSet::alphanumericCharacterSet().invertedSet();
  auto parts = NSString::componentsSeparatedByCharactersInSet("My Sketch #1 \xC3\xA9t\xC3\xA9/\xD0\x96\xE4\xB8\xAD", nonWord);
  EXPECT_EQ(parts, (std::vector<std::string>{"My", "Sketch", "", "1", "\xC3\xA9t\xC3\xA9", "\xD0\x96\xE4\xB8\xAD"}));
  EXPECT_EQ(NSString::componentsSeparatedByString("a,,b,", ","), (std::vector<std::string>{"a", "", "b", ""}));
  auto forbidden = NSCharacterSet::characterSetWithCharactersInString("/\\?%*|\"<>");
  EXPECT_EQ(NSString::componentsJoinedByString(NSString::componentsSeparatedByCharactersInSet("a/b?c", forbidden), ""),
            "abc");
  EXPECT_EQ(NSString::stringByTrimmingCharactersInSet(" \t x y \n", NSCharacterSet::whitespaceAndNewlineCharacterSet()),
            "x y");
  EXPECT_EQ(NSString::stringByReplacingOccurrencesOfString("a-b-c", "-", "--"), "a--b--c");
  EXPECT_EQ(NSString::uppercaseString("\xC3\xA9t\xC3\xA9 abc"), "\xC3\x89T\xC3\x89 ABC");
  EXPECT_EQ(NSString::length("a\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(NSString::characterAtIndex("a\xF0\x9F\x98\x80", 1), 0xD83D);
  EXPECT_EQ(NSString::characterAtIndex("a\xF0\x9F\x98\x80", 2), 0xDE00);
}

}  // namespace
