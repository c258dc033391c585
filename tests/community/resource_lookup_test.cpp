// Resources by file name: the synced layouts zip wins over the application's
// zip, which wins over a loose file; what is found is cached (dictionaries
// and texts only), a source that fails falls through, and card pages find
// their layouts through the lookup.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "community/IMNetwork.h"
#include "panels/IMDeck.h"
#include "panels/IMPanelHost.h"
#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_paths.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::TempDir;

// Writes the members to a zip at path, replacing a file already there. The function returns void
// because the ASSERT macros need that; a failed one leaves this helper but not the test that
// called it.
void writeZip(const std::string& path, const std::map<std::string, std::string>& members) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_TRUE(zf);
  for (const auto& [name, text] : members) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, text.data(), static_cast<unsigned>(text.size())), ZIP_OK);
    zipCloseFileInZip(zf);
  }
  zipClose(zf, nullptr);
}

// Gives each test a temporary folder with a bundle and a home, so all three sources of a lookup
// can be filled or left empty at will: the synced zip in the home's Caches, layouts.zip in the
// bundle, and loose files beside it.
class ResourceLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's thread is declared the main thread before the resource calls are made.
    im_set_main_thread();
    std::filesystem::create_directories(dir_ / "bundle");
    std::filesystem::create_directories(dir_ / "home" / "Library" / "Caches");
    home_.emplace("INKMOOR_HOME", (dir_ / "home").string());
    ns_container_set_path("");  // follow the variable even when an earlier test fixed the container
    NSBundle::setMainBundlePath((dir_ / "bundle").string());
    // The cache belongs to the process, so names found by an earlier test would otherwise answer
    // here without a file being read.
    IMNetwork::clearMemory();
    im_log_set_sink([this](std::string_view line) { logs_ += std::string(line) + "\n"; });
  }
  // The sink goes first because it captures this fixture. The home variable is put back before the
  // container path is cleared, so a path worked out afterwards does not point into the temporary
  // folder. The last line removes the hook that installResourceLookup sets.
  void TearDown() override {
    im_log_set_sink(nullptr);
    IMNetwork::clearMemory();
    NSBundle::setMainBundlePath("");
    home_.reset();
    ns_container_set_path("");
    IMPanelHost::resourceJson() = nullptr;
  }
  std::string builtIn() const { return (dir_ / "bundle" / "layouts.zip").string(); }
  void loose(const std::string& name, const std::string& text) const { std::ofstream(dir_ / "bundle" / name) << text; }

  TempDir dir_;
  std::optional<inkmoor_test::ScopedEnv> home_;
  std::string logs_;
};

// Each name tests one step of the order. "Both.json" is in the two zips and "Zipped.json" in the
// application's zip and loose, so the stronger source must win. "Broken.json" cannot be parsed in
// either zip, so the search goes on to the loose copy.
TEST_F(ResourceLookupTest, TheSyncedZipWinsThenTheApplicationsZipThenALooseFile) {
  EXPECT_EQ(IMNetwork::localLayoutsFilepath(), (dir_ / "home" / "Library" / "Caches" / "layouts1.0.zip").string());
  writeZip(builtIn(), {{"Both.json", R"({"from":"built-in"})"}, {"Zipped.json", R"({"from":"built-in"})"},
                       {"Broken.json", "{nope"}});
  writeZip(IMNetwork::localLayoutsFilepath(), {{"Both.json", R"({"from":"synced"})"}, {"Broken.json", "{nope"}});
  loose("Zipped.json", R"({"from":"loose"})");
  loose("Loose.json", R"({"from":"loose"})");
  loose("Broken.json", R"({"from":"loose"})");
  const std::pair<const char*, const char*> cases[] = {
      {"Both.json", "synced"}, {"Zipped.json", "built-in"}, {"Loose.json", "loose"}, {"Broken.json", "loose"}};
  for (auto [name, from] : cases) EXPECT_EQ(IMNetwork::resourceJsonNamed(name)["from"].string(), from) << name;
  EXPECT_NE(logs_.find("Error parsing JSON"), std::string::npos);  // the broken zipped copies
  // A damaged synced file is no error: the application's zip answers.
  std::ofstream(IMNetwork::localLayoutsFilepath()) << "not a zip";
  // Without this the dictionary cached as "synced" would answer, and the damaged file would not be
  // opened at all.
  IMNetwork::clearMemory();
  EXPECT_EQ(IMNetwork::resourceJsonNamed("Both.json")["from"].string(), "built-in");
}

// Every member changes between the two zips, so a value tells where it came from: "v" of 1 can
// only be cached, 2 was read again. The array shows it by its count, 2 and then 3, and
// "Missing.json" by being found once it exists, so a miss is not remembered.
TEST_F(ResourceLookupTest, DictionariesAndTextsAreCachedArraysAndMissesAreNot) {
  writeZip(builtIn(), {{"Page.json", R"({"v":1})"}, {"List.json", "[1,2]"}, {"Note.html", "<p>1</p>"}});
  EXPECT_EQ(IMNetwork::resourceJsonNamed("Page.json")["v"].intValue(), 1);
  EXPECT_EQ(IMNetwork::resourceJsonNamed("List.json").count(), 2u);
  EXPECT_EQ(IMNetwork::resourceStringNamed("Note.html").string(), "<p>1</p>");
  EXPECT_FALSE(IMNetwork::resourceJsonNamed("Missing.json"));
  std::filesystem::remove(builtIn());
  writeZip(builtIn(), {{"Page.json", R"({"v":2})"}, {"List.json", "[1,2,3]"}, {"Note.html", "<p>2</p>"},
                       {"Missing.json", R"({"v":3})"}});
  EXPECT_EQ(IMNetwork::resourceJsonNamed("Page.json")["v"].intValue(), 1);  // cached
  EXPECT_EQ(IMNetwork::resourceStringNamed("Note.html").string(), "<p>1</p>");
  EXPECT_EQ(IMNetwork::resourceJsonNamed("List.json").count(), 3u);            // read again
  EXPECT_EQ(IMNetwork::resourceJsonNamed("Missing.json")["v"].intValue(), 3);  // searched again
  // The text of a name cached as JSON replaces it; JSON then reads the zip again.
  EXPECT_EQ(IMNetwork::resourceStringNamed("Page.json").string(), R"({"v":2})");
  EXPECT_EQ(IMNetwork::resourceJsonNamed("Page.json")["v"].intValue(), 2);
  IMNetwork::clearMemory();
  EXPECT_EQ(IMNetwork::resourceStringNamed("Note.html").string(), "<p>2</p>");
}

// Covers a JSON text that stops short, a text file whose bytes FF FE are not valid UTF-8, a name
// that climbs out of the bundle, and an empty name.
TEST_F(ResourceLookupTest, UnreadableFilesAndNamesOutsideTheBundleGiveNil) {
  loose("Bad.json", "{\"a\": ");
  loose("Bad.html", std::string("\xff\xfe", 2));
  // The file is real and holds valid JSON one level above the bundle, so the nil for
  // "../Outside.json" comes from the name and not from a missing or broken file.
  std::ofstream(dir_ / "Outside.json") << R"({"secret":1})";
  EXPECT_FALSE(IMNetwork::resourceJsonNamed("Bad.json"));
  EXPECT_NE(logs_.find("Error parsing JSON"), std::string::npos);
  EXPECT_FALSE(IMNetwork::resourceStringNamed("Bad.html"));
  EXPECT_FALSE(IMNetwork::resourceJsonNamed("../Outside.json"));
  EXPECT_FALSE(IMNetwork::resourceJsonNamed(""));
}

// Checks the link between cards and resources from both sides: before the lookup is installed the
// deck finds nothing, although the zip is already there. Afterwards the deck's width of 123 can
// only have come from the "root" object in that zip.
TEST_F(ResourceLookupTest, CardPagesFindTheirLayoutsThroughTheLookup) {
  writeZip(builtIn(), {{"Menu.json", R"({"root":{"width":123}})"}});
  EXPECT_FALSE(IMDeck::fetchJson("Menu.json"));  // nothing installed yet
  IMNetwork::installResourceLookup();
  auto deck = IMDeck::initWithLayout("Menu.json", NSAny(), nullptr);
  EXPECT_EQ(deck->desiredSize().width, 123);
}

}  // namespace
