// A co-op downloaded into a new sketch, checked from outside: the request
// log of the fake service, the new slot's statistics read by the
// independent Python reader, the progress against the announced length,
// the "Error" alert for bodies and transports that fail; and the screens
// drawn to PNG files that PIL opens (INKMOOR_KEEP_PNG=<prefix> keeps copies).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "community/CoOpCell.h"
#include "community/SkCoOpPreview.h"
#include "documents/IMSketchFileWriter.h"
#include "documents/Slot.h"
#include "documents/stats/SketchStats.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMAlertController.h"
#include "panels/IMButton.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/community/coops_fixture.h"

namespace {

using inkmoor_test::HttpReply;

// The address the preview derives from the id "31" set in present(); if one changes, the other
// must too.
const char* const kPath = "/sketch-31.inkmoor";

class CoOpDownloadTest : public CoOpsTest {
 protected:
  void SetUp() override {
    CoOpsTest::SetUp();
    im_device_set_profile(im_device_pad_mini());
    window_->setFrame(CGRectMake(0, 0, 768, 1024));
    // A bare controller serves as the root, so its presentedViewController tells whether the
    // preview's sheet is up.
    root_ = std::make_shared<UIViewController>();
    window_->setRootViewController(root_);
    window_->layoutIfNeeded();
  }
  // `sized`: the view is made 540 x 620 (else the sheet sizes it).
  std::shared_ptr<SkCoOpPreview> present(bool sized = true) {
    CoOpInfo info;
    info.id = "31";
    info.title = "Town";
    info.description = "Add a house<br>or two";
    info.thumbnail = "https://img.inkmoor.app/c/31";
    // The "/av/" in this address makes the fixture's fetcher answer with its small square picture
    // instead of the 4:3 one.
    info.avatar = "https://img.inkmoor.app/av/1001";
    info.nickname = "ada";
    auto preview = SkCoOpPreview::make(info);
    auto nav = UINavigationController::make(preview);
    nav->setModalPresentationStyle(UIModalPresentationFormSheet);
    root_->presentViewController(nav, false);
    // A fixed size keeps the download tests independent of how the sheet is sized.
    if (sized) preview->view()->setFrame(CGRectMake(0, 0, 540, 620));
    window_->layoutIfNeeded();
    preview->view()->layoutIfNeeded();
    return preview;
  }
  // A document of 64 x 64 points with statistics, as the service keeps one.
  std::vector<uint8_t> document() const {
    // The app's own writer produces the file, which is then read back as bytes to serve. A
    // document made this way is one the import must accept, so failures elsewhere come from what
    // the test changes.
    const std::string path = (home_ / "served.inkmoor").string();
    IMSketchFileWriter writer(path, IMSketchFileWriter::kFormatFile);
    writer.writeSettings(NSAny::dictionary({{"Width", 64}, {"Height", 64}, {"LayerCount", 1}}));
    // These statistics are newly created and name no parent, so a parent found after the import
    // must have been added by it.
    writer.writeStats(NSAny::data(SketchStats::create()->saveToData()));
    // The file has to be finished before it is read back, or the bytes served could be incomplete.
    writer.finish();
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::shared_ptr<UIAlertController> alert() {
    // Gives null when the topmost screen is not an alert, so tests can poll it while a sheet is
    // still showing.
    return std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
  }
  std::shared_ptr<UIViewController> root_;
};

TEST_F(CoOpDownloadTest, ADownloadedCoOpOpensAsANewSketchUnderItsParent) {
  HttpReply reply;
  reply.body = document();
  // The attachment's name carries two things: "Title_run" becomes the title "Title run", with the
  // underscore turned into a space, and the number in brackets becomes the parent, 123.
  reply.headers = {{"Content-Type", "application/octet-stream"},
                   {"Content-Disposition", "attachment; filename=\"Title_run[123].inkmoor\""}};
  fake_.server().serveReply(kPath, reply);
  auto preview = present();
  std::shared_ptr<Slot> opened;
  bool sheetGoneFirst = false;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppLoadSaveSlotNotification, NSAny(), [&](const NSNotification& n) {
        opened = n.object().objectAs<Slot>();
        // Whether the sheet has gone is recorded inside the observer, because once the wait is
        // over the order of the two events can no longer be seen.
        sheetGoneFirst = !root_->presentedViewController();
      });
  preview->buttonDownload()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  ASSERT_TRUE(waitUntil([&] { return opened != nullptr; }));
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_TRUE(sheetGoneFirst);
  EXPECT_EQ(opened->title().string(), "Title run");

  const auto sent = fake_.requestsTo(kPath);
  // Exactly two requests are expected, a HEAD for the headers and then a GET for the document, and
  // both must carry the app's user agent.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "HEAD");
  EXPECT_EQ(sent[1].method, "GET");
  for (const auto& r : sent) EXPECT_EQ(r.header("User-Agent"), IMNetwork::getUserAgent()) << r.method;

  const std::string stats = (home_ / "stats.bin").string();
  const NSData blob = opened->loadStatsData();
  // The statistics go to a file for the outside reader. The temporary stream closes at the end of
  // the statement, before the reader is started.
  std::ofstream(stats, std::ios::binary).write(reinterpret_cast<const char*>(blob.bytes().data()),
                                                static_cast<std::streamsize>(blob.bytes().size()));
  std::string salt, out;
  // The reader takes the salt as hexadecimal text on its command line. Each byte becomes two
  // digits, and the third character of the buffer holds the terminator.
  for (uint8_t b : kSketchStatsSalt) {
    char t[3];
    std::snprintf(t, sizeof t, "%02x", b);
    salt += t;
  }
  ASSERT_EQ(inkmoor_test::runCommand("/usr/bin/python3 " +
                                         (inkmoor_test::sourceDir() / "tests/documents/external/stats_reader.py").string() +
                                         " " + stats + " " + salt,
                                     &out),
            0)
      << out;
  EXPECT_NE(out.find("parent=123"), std::string::npos) << out;
}

TEST_F(CoOpDownloadTest, ProgressReadsAgainstTheAnnouncedLengthAndAFailedImportSaysSo) {
  // The body pauses after 500,000 of 2,000,000 bytes, which is the 25% awaited below. A chunked
  // HTTP body goes without a Content-Length, so the total has to be learned another way than from
  // that header on the GET.
  HttpReply reply;
  reply.body.assign(2'000'000, 'x');
  reply.chunked = true;
  reply.pauseAfter = 500'000;
  fake_.server().serveReply(kPath, reply);
  // The hold is set before the download starts, so progress stops at the pause and stays there
  // until releaseBody; otherwise 25% could pass by unseen.
  fake_.server().holdBody(kPath);
  auto preview = present();
  preview->buttonDownload()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  // The label may not exist until the download begins, so it is tested for null before its text is
  // read.
  ASSERT_TRUE(waitUntil([&] { return preview->progressLabel() && preview->progressLabel()->text() == "25%"; }));
  EXPECT_EQ(preview->downloadSize(), 2'000'000);
  EXPECT_FLOAT_EQ(preview->progressView()->progress(), 0.25f);
  // The content has faded and gone; only the progress stays.
  EXPECT_EQ(preview->view()->subviews().size(), 2u);
  const std::string during = (home_ / "preview-downloading.png").string();
  preview->view()->layoutIfNeeded();
  ASSERT_TRUE(UIViewWritePNG(window_, during));
  if (const char* keep = std::getenv("INKMOOR_KEEP_PNG")) UIViewWritePNG(window_, std::string(keep) + "-preview-downloading.png");
  // Once released, the rest of the body arrives in full, but two million "x" characters are not a
  // sketch, so it is the import that fails and not the transfer.
  fake_.server().releaseBody(kPath);
  ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
  EXPECT_EQ(alert()->title(), "Error");
  EXPECT_EQ(alert()->message(), "There was an error downloading or importing the sketch.");
  // The progress view stays in place behind the alert; a failure does not bring the preview's
  // content back.
  EXPECT_TRUE(preview->progressView()->superview());
}

// Covers two different failures that end in the same alert. The page arrives complete but cannot
// be imported, while the cut reply is a valid document whose connection breaks inside the body.
TEST_F(CoOpDownloadTest, APageInsteadOfADocumentOrACutConnectionEndsInTheError) {
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "page");
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/html"}};
    const std::string page = "<html><body>Not found</body></html>";
    reply.body = cut ? document() : std::vector<uint8_t>(page.begin(), page.end());
    if (cut) reply.cut = HttpReply::Cut::InsideBody;
    fake_.server().serveReply(kPath, reply);
    auto preview = present();
    preview->buttonDownload()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), "Error");
    EXPECT_TRUE(preview->progressView()->superview());
    // A failed download must not leave an empty or half-made sketch in the library.
    EXPECT_TRUE(SketchSaveSlots::queryAllSketchSlots().empty());
    // The alert sits on top of the sheet, so it is dismissed first and the sheet after it. The
    // short wait lets both finish, so the next pass presents from a bare root.
    alert()->dismissViewControllerAnimated(false);
    root_->dismissViewControllerAnimated(false);
    wait(0.1);
  }
}

TEST_F(CoOpDownloadTest, TheGridAndThePreviewDrawn) {
  fake_.reply("/api/v2/cached/co-ops", 200, R"({"sections": [{"title": "Open co-ops", "items": [
      {"id": "1", "title": "Town", "thumbnail": "https://img.inkmoor.app/c/1"},
      {"id": "2", "title": "Harbour at dusk", "thumbnail": "https://img.inkmoor.app/c/2"},
      {"id": "3", "title": "Forest", "thumbnail": "https://img.inkmoor.app/c/3"},
      {"id": "4", "title": "Robots", "thumbnail": "https://img.inkmoor.app/c/4"}]},
      {"title": "Finished", "items": [{"id": "5", "title": "Castle", "thumbnail": "https://img.inkmoor.app/c/5"}]}]})");
  struct Case {
    const char* name;
    ImDeviceProfile device;
    CGSize screen;
  } cases[] = {{"coops-phone", im_device_phone(), {414, 896}}, {"coops-pad", im_device_pad_mini(), {1024, 768}}};
  // Each pass makes a new screen, which fetches for itself. The service's log keeps growing, so
  // the count to wait for is 1 on the first pass and 2 on the second.
  int fetched = 0;
  for (const auto& c : cases) {
    im_device_set_profile(c.device);
    auto coops = show(c.screen);
    coops->viewDidAppear(false);
    ASSERT_TRUE(fake_.waitForRequests("/api/v2/cached/co-ops", ++fetched));
    // Three sections are the introduction and the two in the reply.
    ASSERT_TRUE(waitUntil([&] { return coops->sections().size() == 3; }));
    coops->collectionView()->layoutIfNeeded();
    ASSERT_TRUE(waitUntil([&] {
      // One visible cell still short of full opacity keeps the wait going, so the picture is not
      // taken while thumbnails are loading. Cells of other kinds are passed over.
      for (const auto& cell : coops->collectionView()->visibleCells())
        if (auto coop = std::dynamic_pointer_cast<CoOpCell>(cell); coop && coop->imageView()->alpha() < 1) return false;
      return true;
    }));
    window_->layoutIfNeeded();
    const std::string png = (home_ / (std::string(c.name) + ".png")).string();
    ASSERT_TRUE(UIViewWritePNG(window_, png));
    if (const char* keep = std::getenv("INKMOOR_KEEP_PNG")) UIViewWritePNG(window_, std::string(keep) + "-" + c.name + ".png");
    std::string out;
    // The written picture must measure exactly the screen's size in points, one pixel to a point,
    // and hold more than ten colours, so a blank grid fails.
    EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
assert im.size == (int(sys.argv[2]), int(sys.argv[3])), im.size
assert len(set(im.convert("RGB").getdata())) > 10
)", png + " " + std::to_string(int(c.screen.width)) + " " + std::to_string(int(c.screen.height)), &out), 0) << out;
  }
  im_device_set_profile(im_device_pad_mini());
  window_->setFrame(CGRectMake(0, 0, 768, 1024));
  // show() replaced the window's root with the grid, so root_ has to be put back before present()
  // can show a sheet from it.
  window_->setRootViewController(root_);
  // The view keeps the size the form sheet gives it, so the picture shows the preview in its real
  // proportions.
  auto preview = present(false);
  // The thumbnail and the avatar load separately, so both must have reached full opacity before
  // the picture is taken.
  ASSERT_TRUE(waitUntil([&] { return preview->image()->alpha() == 1 && preview->avatar()->alpha() == 1; }));
  window_->layoutIfNeeded();
  ASSERT_TRUE(UIViewWritePNG(window_, (home_ / "preview.png").string()));
  if (const char* keep = std::getenv("INKMOOR_KEEP_PNG")) UIViewWritePNG(window_, std::string(keep) + "-preview.png");
}

}  // namespace
