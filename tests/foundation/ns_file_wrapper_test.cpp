// Directory wrappers through their serialized form: round trips, the byte
// layout of a small directory, the long name form, and inputs whose counts,
// lengths or depth do not fit the bytes given.
#include "platform/foundation/ns_file_wrapper.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

NSAny bytesOf(const std::string& s) { return NSAny::data(s.data(), s.size()); }

void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}
void putString(std::string& s, const std::string& text) {
  put32(s, uint32_t(text.size()));
  s += text;
}
std::string fileRecord(const std::string& contents) {
  std::string r;
  put32(r, 1);
  putString(r, contents);
  return r;
}
// A directory record from (name, record, long-name padding or -1) entries.
std::string dirRecord(const std::vector<std::tuple<std::string, std::string, int>>& entries) {
  std::string r;
  put32(r, 3);
  put32(r, uint32_t(entries.size()));
  for (const auto& [name, record, padding] : entries) {
    if (padding < 0) {
      putString(r, name);
    } else {
      put32(r, 0x80000000u | uint32_t(name.size()));
      put32(r, uint32_t(padding));
      r += std::string(size_t(padding), '\0') + name;
    }
  }
  for (const auto& entry : entries) put32(r, uint32_t(std::get<1>(entry).size()));
  for (const auto& entry : entries) r += std::get<1>(entry);
  return r;
}
std::string serialized(const std::string& root) {
  std::string s = "rtfd";
  put32(s, 0);
  return s + root;
}

TEST(NSFileWrapper, RoundTripsNestedDirectories) {
  auto inner = NSFileWrapper::initDirectoryWithFileWrappers(
      {{"deep.bin", NSFileWrapper::initRegularFileWithContents(bytesOf(std::string(3000, 'd')))}});
  auto root = NSFileWrapper::initDirectoryWithFileWrappers(
      {{"0.png", NSFileWrapper::initRegularFileWithContents(bytesOf("png"))},
       {"empty", NSFileWrapper::initRegularFileWithContents(NSAny::data())},
       {"sub", inner}});
  const NSAny blob = root->serializedRepresentation();
  ASSERT_TRUE(blob.isData());
  auto back = NSFileWrapper::initWithSerializedRepresentation(blob);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->fileWrappers().size(), 3u);
  EXPECT_EQ(back->regularFileContentsOfChild("0.png"), bytesOf("png"));
  EXPECT_EQ(back->regularFileContentsOfChild("empty").length(), 0u);
  EXPECT_TRUE(back->regularFileContentsOfChild("empty").isData());
  auto sub = back->fileWrappers().at("sub");
  ASSERT_TRUE(sub->isDirectory());
  EXPECT_EQ(sub->preferredFilename(), "sub");
  EXPECT_EQ(sub->regularFileContentsOfChild("deep.bin").length(), 3000u);
  EXPECT_TRUE(back->regularFileContentsOfChild("sub").isNil());  // a folder has no contents
  EXPECT_EQ(back->serializedRepresentation(), blob);              // deterministic
  EXPECT_TRUE(NSFileWrapper::initRegularFileWithContents(bytesOf("x"))->serializedRepresentation().isNil());
}

TEST(NSFileWrapper, WritesTheDocumentedLayout) {
  auto root = NSFileWrapper::initDirectoryWithFileWrappers(
      {{"a", NSFileWrapper::initRegularFileWithContents(bytesOf("xyz"))}});
  const std::string expected = serialized(dirRecord({{"a", fileRecord("xyz"), -1}}));
  EXPECT_EQ(root->serializedRepresentation(), bytesOf(expected));

  // A named directory carries its name in the two preferred-name entries.
  root->setPreferredFilename("Test1");
  const std::string named = serialized(dirRecord({{"__@PreferredName@__", fileRecord("Test1"), -1},
                                                  {"__@UTF8PreferredName@__", fileRecord("Test1"), -1},
                                                  {"a", fileRecord("xyz"), -1}}));
  EXPECT_EQ(root->serializedRepresentation(), bytesOf(named));
  auto back = NSFileWrapper::initWithSerializedRepresentation(bytesOf(named));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->preferredFilename(), "Test1");
  EXPECT_EQ(back->fileWrappers().size(), 1u);
}

TEST(NSFileWrapper, ReadsLongNamesDotEntriesAndLinks) {
  std::string link;
  put32(link, 2);
  putString(link, "/elsewhere");
  const std::string root = dirRecord({{"settings.plist", fileRecord("p"), 8},
                                      {".", fileRecord(""), -1},
                                      {"alias", link, -1},
                                      {"stats", fileRecord("s"), 0}});
  auto back = NSFileWrapper::initWithSerializedRepresentation(bytesOf(serialized(root)));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->fileWrappers().size(), 2u);
  EXPECT_EQ(back->regularFileContentsOfChild("settings.plist"), bytesOf("p"));
  EXPECT_EQ(back->regularFileContentsOfChild("stats"), bytesOf("s"));
}

TEST(NSFileWrapper, RefusesWhatDoesNotAddUp) {
  const std::string good = serialized(dirRecord({{"a", fileRecord("xyz"), -1}, {"b", fileRecord(""), -1}}));
  ASSERT_TRUE(NSFileWrapper::initWithSerializedRepresentation(bytesOf(good)));
  for (size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_FALSE(NSFileWrapper::initWithSerializedRepresentation(bytesOf(good.substr(0, cut)))) << cut;
  EXPECT_FALSE(NSFileWrapper::initWithSerializedRepresentation(bytesOf(good + "x")));  // trailing byte

  std::string huge_count = serialized("");
  put32(huge_count, 3);
  put32(huge_count, 0x7fffffff);
  std::string huge_length = serialized("");
  put32(huge_length, 3);
  put32(huge_length, 1);
  put32(huge_length, 0xfffffff0u);
  std::string wrong_type = serialized(dirRecord({{"a", fileRecord("x"), -1}}));
  wrong_type[8 + 4 + 4 + 4 + 1 + 4] = 9;  // the child's type
  const std::pair<const char*, std::string> cases[] = {
      {"not a directory at the root", serialized(fileRecord("x"))},
      {"bad magic", "RTFD" + good.substr(4)},
      {"non-zero version", good.substr(0, 4) + "\1" + good.substr(5)},
      {"count past the bytes", huge_count},
      {"name length past the bytes", huge_length},
      {"unknown record type", wrong_type},
      {"empty name", serialized(dirRecord({{"", fileRecord("x"), -1}}))},
      {"file shorter than its record", serialized(dirRecord({{"a", fileRecord("x") + "pad", -1}}))},
      {"preferred name as a folder",
       serialized(dirRecord({{"__@PreferredName@__", dirRecord({}), -1}}))},
  };
  for (const auto& [name, bytes] : cases)
    EXPECT_FALSE(NSFileWrapper::initWithSerializedRepresentation(bytesOf(bytes))) << name;
  EXPECT_FALSE(NSFileWrapper::initWithSerializedRepresentation(NSAny("rtfd")));  // not data
}

TEST(NSFileWrapper, NestingIsLimited) {
  auto nested = [](int depth) {
    std::string record = dirRecord({});
    for (int i = 1; i < depth; ++i) record = dirRecord({{"d", record, -1}});
    return serialized(record);
  };
  EXPECT_TRUE(NSFileWrapper::initWithSerializedRepresentation(bytesOf(nested(NSFileWrapper::kMaxDepth))));
  EXPECT_FALSE(NSFileWrapper::initWithSerializedRepresentation(bytesOf(nested(NSFileWrapper::kMaxDepth + 1))));
  EXPECT_FALSE(NSFileWrapper::initWithSerializedRepresentation(bytesOf(nested(1000))));
}

}  // namespace
