// Zip member reads against archives made by zip(1) and archives forged by
// a Python script: honest members read back byte for byte; a member that
// declares too much, inflates to another length, fails its CRC or has an
// unsafe name reads as nil without the declared size being allocated.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>

#include "documents/IMZip.h"
#include "platform/base/im_log.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::runCommand;
using inkmoor_test::runPython;
using inkmoor_test::TempDir;

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string noiseText(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) c = char((x = x * 1103515245u + 12345u) >> 16);
  return s;
}

std::string text_of(const NSAny& data) { return std::string(data.bytes().begin(), data.bytes().end()); }

// An archive made by zip(1) from a folder of known members.
class ZipToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    members_ = {{"stored.bin", noiseText(5000)},
                {"deflated.txt", std::string(30000, 'a') + "tail"},
                {"empty", ""},
                {"QuickLook/Thumbnail.jpg", noiseText(700)},
                {"good.json", R"({"a":[1,2,{"b":"c"}]})"},
                {"bad.json", R"({"a":[1,2)"},
                {"latin1.txt", "caf\xe9"}};
    for (auto& [name, bytes] : members_) write_file(dir_ / "src" / name, bytes);
    std::string out;
    const std::string src = (dir_ / "src").string(), zip = path();
    ASSERT_EQ(runCommand("cd " + src + " && zip -q -0 " + zip + " stored.bin empty && zip -q -9 -r " + zip +
                             " deflated.txt QuickLook good.json bad.json latin1.txt",
                         &out),
              0)
        << out;
    ASSERT_EQ(runCommand("unzip -v " + zip + " | grep -c Defl:X", &out), 0) << out;  // really deflated
  }
  std::string path() const { return (dir_ / "a.zip").string(); }
  TempDir dir_;
  std::vector<std::pair<std::string, std::string>> members_;
};

TEST_F(ZipToolTest, MembersReadBackByteForByte) {
  auto zip = IMZip::zipFromFile(path());
  ASSERT_TRUE(zip);
  EXPECT_FALSE(zip->hasFile("missing"));
  for (auto& [name, bytes] : members_) {
    const NSAny once = IMZip::dataForFile(name, path());
    ASSERT_TRUE(once.isData()) << name;
    EXPECT_EQ(text_of(once), bytes) << name;
    EXPECT_TRUE(zip->hasFile(name)) << name;
    EXPECT_EQ(text_of(zip->dataForFile(name)), bytes) << name;
    const std::string streamed = (dir_ / "streamed").string();
    ASSERT_TRUE(zip->writeFileToPath(name, streamed)) << name;
    std::ifstream in(streamed, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << name;
    std::filesystem::remove(streamed);
  }
  EXPECT_EQ(IMZip::stringForFile("deflated.txt", path()).string(), members_[1].second);
  EXPECT_TRUE(zip->stringForFile("latin1.txt").isNil());
  EXPECT_TRUE(IMZip::dataForFile("QuickLook", path()).isNil());  // a folder entry is not its member
}

TEST_F(ZipToolTest, ListingMatchesPython) {
  auto zip = IMZip::zipFromFile(path());
  ASSERT_TRUE(zip);
  std::string ours;
  for (const IMZipEntry& e : zip->entries()) ours += e.name + " " + std::to_string(e.length) + "\n";
  std::string theirs;
  ASSERT_EQ(runPython("import sys, zipfile\n"
                      "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.file_size)\n",
                      path(), &theirs),
            0);
  EXPECT_EQ(ours, theirs);
}

TEST_F(ZipToolTest, InvalidJsonLogsOnceInTheOneShotFormOnly) {
  ImLogCapture log;
  EXPECT_TRUE(IMZip::jsonForFile("bad.json", path()).isNil());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].find("Error parsing JSON"), 0u) << log.lines()[0];
  log.clear();
  auto zip = IMZip::zipFromFile(path());
  EXPECT_TRUE(zip->jsonForFile("bad.json").isNil());
  EXPECT_TRUE(IMZip::jsonForFile("missing.json", path()).isNil());
  EXPECT_TRUE(IMZip::jsonForFile("empty", path()).isNil() && log.lines().size() == 1u);
  log.clear();
  EXPECT_TRUE(zip->jsonForFile("empty").isNil());
  EXPECT_TRUE(log.lines().empty());
  const NSAny json = zip->jsonForFile("good.json");
  EXPECT_EQ(json["a"][2]["b"].string(), "c");
  EXPECT_EQ(IMZip::jsonForFile("good.json", path()), json);
}

TEST_F(ZipToolTest, MissingOrForeignPathsGiveNil) {
  write_file(dir_ / "text.zip", "not a zip at all");
  for (const std::string& p : {(dir_ / "nothing.zip").string(), (dir_ / "text.zip").string(), dir_.path().string(),
                               std::string()}) {
    EXPECT_FALSE(IMZip::zipFromFile(p)) << p;
    EXPECT_TRUE(IMZip::dataForFile("stored.bin", p).isNil()) << p;
    EXPECT_TRUE(IMZip::jsonForFile("good.json", p).isNil()) << p;
    EXPECT_TRUE(IMZip::stringForFile("deflated.txt", p).isNil()) << p;
  }
}

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(ZipForged, LyingMembersAndUnsafeNamesReadAsNil) {
  TempDir dir;
  const std::string zip = (dir / "forged.zip").string();
  std::string out;
  ASSERT_EQ(runCommand("/usr/bin/python3 " + (inkmoor_test::sourceDir() / "tests/documents/external/forge_zip.py").string() +
                           " " + zip +
                           " ok.bin:8:plain stored.bin:0:plain huge:8:huge long:8:long more:8:more "
                           "badcrc:8:badcrc short-stored:0:more ../x:8:plain /x:0:plain a/../b:8:plain",
                       &out),
            0)
      << out;
  ASSERT_EQ(runPython("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                      "assert z.read('ok.bin') == bytes((i * 7 + 3) & 255 for i in range(1000))\n"
                      "print(z.getinfo('huge').file_size)\n",
                      zip, &out),
            0)
      << out;
  EXPECT_EQ(out, "4294967296\n");

  auto archive = IMZip::zipFromFile(zip);
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->dataForFile("ok.bin").length(), 1000u);
  EXPECT_EQ(archive->dataForFile("stored.bin").length(), 1000u);
  const long before = peak_rss_kb();
  for (const char* name : {"huge", "long", "more", "badcrc", "short-stored", "../x", "/x", "a/../b"}) {
    EXPECT_TRUE(archive->dataForFile(name).isNil()) << name;
    EXPECT_TRUE(IMZip::dataForFile(name, zip).isNil()) << name;
  }
  EXPECT_LT(peak_rss_kb() - before, 64 * 1024) << "a declared size was allocated";
  // Streamed to a file, the same members fail and leave no file behind.
  const std::string out_path = (dir / "member").string();
  EXPECT_TRUE(archive->writeFileToPath("ok.bin", out_path));
  EXPECT_EQ(std::filesystem::file_size(out_path), 1000u);
  EXPECT_FALSE(archive->writeFileToPath("stored.bin", out_path)) << "an existing file is never written through";
  std::filesystem::remove(out_path);
  for (const char* name : {"huge", "long", "more", "badcrc", "short-stored", "../x", "/x", "a/../b"}) {
    EXPECT_FALSE(archive->writeFileToPath(name, out_path)) << name;
    EXPECT_FALSE(std::filesystem::exists(out_path)) << name;
  }
  for (const char* name : {"../x", "/x", "a/../b"}) EXPECT_FALSE(archive->hasFile(name)) << name;
  std::string unreadable;
  for (const IMZipEntry& e : archive->allEntries())
    if (!e.readable) unreadable += e.name + " ";
  EXPECT_EQ(unreadable, "huge ../x /x a/../b ");
  std::string listed;
  for (const IMZipEntry& e : archive->entries()) listed += e.name + "=" + std::to_string(e.length) + " ";
  EXPECT_EQ(listed, "ok.bin=1000 stored.bin=1000 long=1610612736 more=500 badcrc=1000 short-stored=500 ");
}

TEST(ZipNames, SafeNameTable) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {{"a.json", true},   {"QuickLook/Thumbnail.jpg", true}, {"..a/b..", true}, {"", false},
               {"/etc/passwd", false}, {"\\x", false}, {"..", false}, {"a/../b", false}, {"a\\..\\b", false},
               {"a/..", false}};
  for (const Case& c : cases) EXPECT_EQ(IMZip::isSafeMemberName(c.name), c.safe) << c.name;
}

}  // namespace
