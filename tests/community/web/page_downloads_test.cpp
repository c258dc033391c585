// Documents and pictures a community page hands over: a sketch imported
// into a new slot (title and parent id from the server's name), server
// names that must not leave their temporary folder, hosts outside the
// community asking first, failures reported, image saves.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "community/IMWebDownload.h"
#include "documents/IMSketchFileWriter.h"
#include "documents/Slot.h"
#include "documents/stats/SketchStats.h"
#include "platform/foundation/ns_paths.h"
#include "tests/community/web/web_fixture.h"

namespace inkmoor_test {
namespace {

namespace fs = std::filesystem;

// Apart from the one that calls IMWebDownload directly, the tests set a reply on the fake, have
// the page follow a link to it and wait for the alert that reports the result. documentBytes()
// produces a real document with the sketch writer, and serveDocument() puts it behind a path, with
// a Content-Disposition if one is given. The outcome is then read from the saved slots, the
// temporary folder and the fake's request log. The browser sits in a navigation controller that
// replaces the window's root, and its start page must have loaded before a test begins.
class PageDownloads : public WebScreenTest {
 protected:
  void SetUp() override {
    WebScreenTest::SetUp();
    browser_ = IMWebViewController::make();
    browser_->setStartPage("/start");
    nav_ = UINavigationController::make(browser_);
    window_->setRootViewController(nav_);
    root_ = nav_;
    browser_->loadViewIfNeeded();
    answerScripts(*browser_->webView(), {});
    ASSERT_TRUE(waitForPage(*browser_->webView(), "/start"));
  }
  // The bytes of a small sketch document with statistics.
  std::string documentBytes() {
    const std::string path = (home_.path() / "doc.inkmoor").string();
    IMSketchFileWriter writer(path, IMSketchFileWriter::kFormatFile);
    writer.writeSettings(NSAny::dictionary({{"Width", 64}, {"Height", 64}, {"LayerCount", 1}}));
    // The title test reads the parent id back from a slot's statistics, so the document carries
    // some.
    writer.writeStats(NSAny::data(SketchStats::create()->saveToData()));
    // The writer is still in scope when the file is read back, so the document has to be completed
    // explicitly first.
    writer.finish();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void serveDocument(const std::string& path, const std::string& disposition = "") {
    std::vector<std::pair<std::string, std::string>> headers;
    // Without a disposition the header is left out altogether, so the server suggests no name.
    if (!disposition.empty()) headers.emplace_back("Content-Disposition", disposition);
    fake_.reply(path, 200, documentBytes(), "application/octet-stream", headers);
  }
  void follow(const std::string& address) { browser_->webView()->pageNavigates(NSURL::URLWithString(address)); }
  std::vector<std::shared_ptr<Slot>> slotsAfterImport() {
    im_run_loop_run_for(0.5);
    return SketchSaveSlots::queryAllSketchSlots();
  }

  std::shared_ptr<IMWebViewController> browser_;
  std::shared_ptr<UINavigationController> nav_;
};

TEST_F(PageDownloads, ASketchLinkImportsANewSlotAndTheTemporaryFileGoes) {
  serveDocument("/x.INKMOOR");
  // The extension is in capitals, so this also covers recognising it whatever its case.
  follow(url("/x.INKMOOR"));
  ASSERT_TRUE(waitForAlert());
  EXPECT_EQ(topAlert(), "Sketch downloaded!: A new sketch has been downloaded and imported.");
  EXPECT_EQ(slotsAfterImport().size(), 1u);
  // The page itself loads too (the link is allowed), and nothing is left in tmp.
  EXPECT_GE(fake_.requestsTo("/x.INKMOOR").size(), 2u);
  for (const auto& f : filesUnder(NSTemporaryDirectory())) EXPECT_EQ(f.find(".INKMOOR"), std::string::npos) << f;
}

TEST_F(PageDownloads, TheServersNameGivesTitleAndParentButNeverAPath) {
  const fs::path tmp = NSTemporaryDirectory();
  fs::create_directories(tmp);
  // A file already in the temporary folder under the name that the third case suggests. The import
  // must not overwrite or remove it.
  std::ofstream(tmp / "home") << "cached";
  // In "Blue_cat[123].inkmoor" the extension is dropped, the bracketed number becomes parent 123
  // and the underscore a space, which leaves "Blue cat". Names without brackets give parent 0. The
  // backslashes are escaped twice, for C++ and for the quoted header value, so the fourth name
  // reads ..\..\evil2.
  const struct {
    const char* disposition;
    const char* title;
    uint64_t parent;
  } cases[] = {
      {"attachment; filename=\"Blue_cat[123].inkmoor\"", "Blue cat", 123},
      {"attachment; filename=\"../evil\"", "evil", 0},
      {"attachment; filename=\"home\"", "home", 0},
      {"attachment; filename=\"..\\\\..\\\\evil2\"", "evil2", 0},
      {"attachment; filename=\".hidden\"", "hidden", 0},
  };
  // Slots pile up over the cases. The uuids met so far are kept here, so the slot whose insert
  // succeeds is the one just imported.
  std::set<std::string> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disposition);
    serveDocument("/d/a.inkmoor", c.disposition);
    follow(url("/d/a.inkmoor"));
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(topAlert(), "Sketch downloaded!: A new sketch has been downloaded and imported.");
    // The alert is closed so that the next case waits for its own and not for this one.
    tapAlertButton("OK");
    std::shared_ptr<Slot> slot;
    for (auto& s : slotsAfterImport()) {
      if (seen.insert(s->uuid()).second) slot = s;
    }
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->title().string(), c.title);
    auto stats = SketchStats::create();
    ASSERT_TRUE(stats->loadFromData(slot->loadStatsData().bytes()));
    EXPECT_EQ(stats->parentSketchId(), c.parent);
  }
  std::ifstream cached(tmp / "home");
  std::string kept((std::istreambuf_iterator<char>(cached)), {});
  EXPECT_EQ(kept, "cached");
  // These are the places the names would reach if taken as paths: "../evil" one folder above the
  // temporary one, and the backslash name two above.
  EXPECT_FALSE(fs::exists(tmp.parent_path() / "evil"));
  EXPECT_FALSE(fs::exists(tmp.parent_path().parent_path() / "evil2"));
  for (const auto& f : filesUnder(tmp)) EXPECT_EQ(f.find("evil"), std::string::npos) << f;
}

TEST_F(PageDownloads, SafeFileNamesStayInOneFolder) {
  // Both kinds of slash count as separators, and only the last part is kept. Leading dots and
  // spaces go, and so do line breaks. When nothing is left, as with ".." or an empty name, the
  // fallback "download" is used. Underscores and brackets survive, as the title and parent id are
  // read from them.
  const struct {
    const char* suggested;
    const char* name;
  } cases[] = {
      {"../evil", "evil"},   {"a/b/c.inkmoor", "c.inkmoor"}, {"..", "download"}, {"", "download"},
      {"\\x\\y.png", "y.png"}, {". .hidden", "hidden"},      {"a\nb", "ab"},     {"Blue_cat[1].inkmoor", "Blue_cat[1].inkmoor"},
  };
  for (const auto& c : cases) EXPECT_EQ(IMWebDownload::safeFileName(c.suggested, "download"), c.name) << c.suggested;
  const std::string longName(300, 'a');
  // 300 letters are cut to the limit of 200 bytes.
  EXPECT_EQ(IMWebDownload::safeFileName(longName, "x").size(), 200u);
  // A cut never splits a character: 199 "a" then a two-byte letter.
  const std::string accent = std::string(199, 'a') + "\xC3\xA9" + "tail";
  // The two-byte letter would fill bytes 200 and 201, so it is dropped whole and the name ends at
  // 199 bytes, one short of the limit.
  EXPECT_EQ(IMWebDownload::safeFileName(accent, "x"), std::string(199, 'a'));
}

TEST_F(PageDownloads, AHostOutsideTheCommunityAsksFirst) {
  serveDocument("/x.inkmoor");
  // The same fake under another host name: not a community host.
  const std::string outside = "http://localhost:" + std::to_string(fake_.server().port()) + "/x.inkmoor";
  follow(outside);
  ASSERT_TRUE(waitForAlert());
  EXPECT_NE(topAlert().find("localhost"), std::string::npos) << topAlert();
  // The page loads the address itself, alongside the question: its request
  // may reach the server after the alert shows.
  ASSERT_TRUE(fake_.waitForRequests("/x.inkmoor", 1, 10));
  // The baseline for the check after Cancel. It is taken only once the page's request has arrived,
  // or that request would be mistaken for a download.
  const size_t before = fake_.requestsTo("/x.inkmoor").size();  // the page's own load
  tapAlertButton("Cancel");
  im_run_loop_run_for(1);
  // Cancelling must not fetch the file again, and the line below shows that nothing was imported.
  EXPECT_EQ(fake_.requestsTo("/x.inkmoor").size(), before);
  EXPECT_TRUE(SketchSaveSlots::queryAllSketchSlots().empty());

  follow(outside);
  ASSERT_TRUE(waitForAlert());
  tapAlertButton("Download");
  // Waits for the text itself, because an alert of another kind, the question, was up a moment
  // ago. rfind with position 0 matches only at the start of the string.
  ASSERT_TRUE(waitUntil([&] { return topAlert().rfind("Sketch downloaded!", 0) == 0; }));
  EXPECT_EQ(slotsAfterImport().size(), 1u);
}

// The two cases fail at different stages: the 404 stops at the download, while the junk file
// arrives with status 200 and fails only when it is imported.
TEST_F(PageDownloads, FailuresAreReported) {
  const struct {
    const char* path;
    int status;
    const char* body;
    const char* alert;
  } cases[] = {
      {"/missing.inkmoor", 404, "{}", "Download error: There was an error downloading the file."},
      {"/junk.inkmoor", 200, "not a document", "Import error: There was an error importing the sketch."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    fake_.reply(c.path, c.status, c.body, "application/octet-stream");
    follow(url(c.path));
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(topAlert(), c.alert);
    tapAlertButton("OK");
  }
  // Checked after both cases: neither failure may leave a half-made slot behind.
  EXPECT_TRUE(SketchSaveSlots::queryAllSketchSlots().empty());
}

}  // namespace
}  // namespace inkmoor_test
