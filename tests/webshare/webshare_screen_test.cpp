// The web share screen: its address, the port it falls back to, its
// failure, its status line on the virtual clock, the service it publishes,
// and how it looks.
#include <gtest/gtest.h>

#include "panels/IMStyle.h"
#include "platform/net/NSNetService.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/webshare/webshare_fixture.h"

namespace {

using WebShareScreenTest = WebShareTest;

// The fixture's socket still holds the preferred port, so the server can only come up on another
// one.
TEST_F(WebShareScreenTest, TakenPortFallsBackAndDoneClosesThePort) {
  bool done = false;
  open();
  share_->setDoneBlock([&] { done = true; });
  // The port is kept in a local because close() drops share_, and port() reads through it.
  const uint16_t listening = port();
  EXPECT_NE(listening, 0);
  EXPECT_NE(listening, heldPort_) << "the held port was taken";
  EXPECT_EQ(share_->addressField()->text(), "127.0.0.1:" + std::to_string(listening));
  EXPECT_FALSE(share_->textFieldShouldBeginEditing(*share_->addressField()));

  close();
  EXPECT_TRUE(done);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  std::string out;
  // Exit status 7 is curl's failure to connect, which shows that the listening socket is gone and
  // not merely silent. The command runs without draining the main queue, since no server is left
  // to need it.
  EXPECT_EQ(inkmoor_test::runCommand("curl -s --max-time 10 http://127.0.0.1:" + std::to_string(listening) + "/", &out),
            7)
      << "connection refused: " << out;
}

TEST_F(WebShareScreenTest, BothStartsFailingAlertsAndCloses) {
  // This must be set before open(), because the server starts as the view loads. An address that
  // cannot be bound fails on every port, so the fallback start fails as well as the first;
  // TearDown restores the options.
  IMWebShare::serverOptions().interface = "203.0.113.7";  // no interface has it
  open();
  wait(1);
  auto alert = std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Error starting server");
  EXPECT_FALSE(alert->message().empty());
  EXPECT_FALSE(share_->httpServer()->isRunning());
  // The comparison is with share_ and not with nullptr, because the alert may be what is presented
  // now.
  EXPECT_NE(root_->presentedViewController(), share_) << "the screen closed";
  alert->tapActionWithTitle("OK");
  wait(1);
}

TEST_F(WebShareScreenTest, StatusShowsEachRequestForTwoAndAHalfSeconds) {
  open();
  EXPECT_EQ(share_->statusLabel()->text(), "Waiting for connections...");
  wait(1.0);
  EXPECT_EQ(share_->statusLabel()->text(), "Waiting for connections...");
  std::string out;
  ASSERT_EQ(shell("curl -s -o /dev/null '" + url("/favicon.ico") + "'", &out), 0) << out;
  // curl can finish before the label changes, so the main queue is drained until the idle text is
  // gone.
  drainUntil([this] { return share_->statusLabel()->text() != "Waiting for connections..."; });
  EXPECT_EQ(share_->statusLabel()->text(), "Serving favicon.ico...");
  // The two waits straddle the limit: at 2.4 seconds the request is still shown, at 2.6 the idle
  // text is back.
  wait(2.4);
  EXPECT_EQ(share_->statusLabel()->text(), "Serving favicon.ico...");
  wait(0.2);
  EXPECT_EQ(share_->statusLabel()->text(), "Waiting for connections...");
  // The label is refreshed by hand after the stop, so the check does not depend on a timer.
  share_->httpServer()->stop();
  share_->updateStatus();
  EXPECT_EQ(share_->statusLabel()->text(), "Inactive");
}

TEST_F(WebShareScreenTest, PublishedOverMdnsAndServingWithoutTheDaemon) {
  // The system bus's address is read once per process, so the published
  // half runs first and the half without a bus after it.
  std::string out;
  // A nonzero status from the script means no daemon could be started; that skips the published
  // half without failing the test.
  if (inkmoor_test::runCommand("bash " + (inkmoor_test::sourceDir() / "scripts/start-mdns.sh").string(), &out) == 0) {
    open();
    const auto published = [this] {
      const NSNetService* service = share_->httpServer()->netService();
      return service && service->isPublished();
    };
    drainUntil(published);
    EXPECT_TRUE(published()) << "the daemon took the service";
    // A daemon without a usable interface browses nothing at all; one that
    // browses anything lists this service.
    const std::string field = ";" + std::to_string(port()) + ";";
    bool listed = false;
    // Being published does not mean that a browser sees the service at once, so up to ten browses
    // are made. Resolved entries separate their fields with semicolons; port 8080, for example,
    // would be looked for as ";8080;", which cannot match part of a longer number.
    for (int i = 0; i < 10 && !listed; ++i) {
      shell("timeout 5 avahi-browse -rtp _http._tcp", &out);
      listed = out.find(field) != std::string::npos;
    }
    std::string all;
    shell("timeout 5 avahi-browse -atp", &all);
    // The listing is required only when the daemon can browse some service of any type.
    if (!all.empty()) {
      EXPECT_TRUE(listed) << out;
    }
    // The first screen and its server must be gone before open() below puts a new one in share_.
    close();
  } else {
    std::printf("no mDNS daemon here, only serving without it is checked: %s\n", out.c_str());
  }
  // No system bus: publishing fails, serving does not.
  inkmoor_test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (home_.path() / "no-bus").string());
  open();
  std::string status;
  shell("curl -s -o /dev/null -w '%{http_code}' '" + url("/") + "'", &status);
  EXPECT_EQ(status, "200");
}

TEST_F(WebShareScreenTest, ScreenAndIndexPageForAPerson) {
  drawing("Harbour at dusk", 64, 48, {{0, 0, 10, 10, 0xff0000}});
  sketch("<b>bold</b> & co");
  // The size is set before the screen opens, so it is laid out at 540 by 400, the size the script
  // expects of the picture.
  window_->setFrame(CGRectMake(0, 0, 540, 400));
  open();
  window_->layoutIfNeeded();
  const std::string png = inkmoor_test::outputPath("webshare_screen.png");
  ASSERT_TRUE(UIViewWritePNG(share_->view(), png));
  std::string out;
  // More than eight colours shows that something was drawn and not just a flat background; the
  // looks are left to whoever opens the file.
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
assert im.size == (540, 400), im.size
assert len(set(im.convert("RGB").getdata())) > 8
)",
                                    png, &out),
            0)
      << out;
  const std::string page = inkmoor_test::outputPath("webshare_index.html");
  ASSERT_EQ(shell("curl -s -o " + page + " '" + url("/") + "'", &out), 0) << out;
  // The ampersand must be escaped as well as the brackets, and each only once: a second pass would
  // turn &lt; into &amp;lt;.
  EXPECT_NE(fileText(page).find("&lt;b&gt;bold&lt;/b&gt; &amp; co"), std::string::npos);
}

}  // namespace
