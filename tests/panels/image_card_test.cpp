// The image card against a loopback HTTP server (nothing leaves the
// machine): one request per address however often the page refreshes,
// the same image view for a new address, resource names and scope images,
// the scaled placement, the hide condition, and that a slow old image
// never replaces the one the card shows now.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "panels/IMCardImage.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_json.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIImageView.h"
#include "tests/panels/deck_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/solid_png.h"
#include "tests/support/test_support.h"

namespace {

using namespace deck_test;
using inkmoor_test::solidPng;

// Gives each test its own server, download cache and bundle folder. The pictures differ in width
// (red 8, blue 4, star 2), so the width alone tells which one the card is showing.
class ImageCardTest : public DeckTest {
 protected:
  void SetUp() override {
    DeckTest::SetUp();
    server_.serve("/red.png", solidPng(8, 8, 0xff0000));
    server_.serve("/blue.png", solidPng(4, 4, 0x0000ff));
    // The shared cache is set aside and replaced by an empty one in the temporary folder. Images
    // kept from another test would otherwise answer without a request and spoil the request
    // counts.
    saved_ = ImageDownloadCache::shared();
    ImageDownloadCache::setShared(std::make_shared<ImageDownloadCache>((dir_ / "cache").string()));
    std::filesystem::create_directories(dir_ / "bundle");
    auto png = solidPng(2, 2, 0x00ff00);
    std::ofstream(dir_ / "bundle" / "star.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                       static_cast<std::streamsize>(png.size()));
    NSBundle::setMainBundlePath((dir_ / "bundle").string());
  }
  void TearDown() override {
    NSBundle::setMainBundlePath("");
    // The fixture's own globals are put back before the base class takes down the deck's
    // surroundings.
    ImageDownloadCache::setShared(saved_);
    DeckTest::TearDown();
  }

  // Wraps one node in a root layout, builds a deck from it and returns the first subview as an
  // image card. The result is null if the node made another kind of view. A second call replaces
  // deck_, so later digests reach only the newer card.
  std::shared_ptr<IMCardImage> image(const std::string& node) {
    NSAny layout = NSJSONSerialization::JSONObjectWithString(R"({"root": {"subviews": [)" + node + "]}}");
    deck_ = IMDeck::initWithJson(layout, scope_, host_);
    window_->layoutIfNeeded();
    return std::dynamic_pointer_cast<IMCardImage>(deck_->rootView()->subviews().at(0));
  }
  void show(const NSAny& src) {
    // Changing the scope alone does not update the card; the digest makes the deck evaluate its
    // bindings again.
    scope_.setObject(src, "src");
    deck_->digest();
  }
  // Waits until the card's view shows an image `width` pixels wide.
  static bool showsWidth(const std::shared_ptr<IMCardImage>& card, CGFloat width) {
    // Turns the run loop until the width matches and gives up after 10 seconds. The image view and
    // its image may both still be null while the download is under way.
    return im_run_loop_run_until(
        [&] {
          auto v = card->imageView();
          return v && v->image() && v->image()->size().width == width;
        },
        10);
  }

  inkmoor_test::TempDir dir_;
  inkmoor_test::LoopbackHttpServer server_;
  std::shared_ptr<ImageDownloadCache> saved_;
  // Both keys have a value from the start, so the bindings in the layouts have something to read
  // before a test sets its own.
  NSAny scope_ = NSAny::dictionary({{"src", ""}, {"hide", 0}});
  std::shared_ptr<IMDeck> deck_;
};

TEST_F(ImageCardTest, OneRequestPerAddressIntoTheSameView) {
  // The address is in the scope before the deck is built, so the first load comes from building it
  // and not from a later change.
  scope_.setObject(server_.url("/red.png"), "src");
  auto card = image(R"({"type": "image", "src": "{{src}}", "width": 60, "height": 60})");
  ASSERT_TRUE(showsWidth(card, 8));
  auto view = card->imageView();
  // Neither digest changes the address, so the count must stay at 1. Draining the loop first gives
  // a needless second request its chance to show up.
  deck_->digest();
  deck_->digest();
  im_run_loop_drain();
  EXPECT_EQ(server_.requests("/red.png"), 1);

  show(server_.url("/blue.png"));
  ASSERT_TRUE(showsWidth(card, 4));
  // The new picture goes into the image view that already exists; the card must not build another.
  EXPECT_EQ(card->imageView(), view);
  EXPECT_EQ(server_.requests("/blue.png"), 1);
  EXPECT_EQ(card->currentImageUrl(), server_.url("/blue.png"));
}

TEST_F(ImageCardTest, AResourceNameInBetweenLeavesNoStaleAddress) {
  scope_.setObject(server_.url("/red.png"), "src");
  auto card = image(R"({"type": "image", "src": "{{src}}", "width": 60, "height": 60})");
  ASSERT_TRUE(showsWidth(card, 8));
  show("star");
  // The remembered address has to go when a resource name takes over. If it stayed, returning to
  // red.png would look like no change and the star would remain.
  EXPECT_FALSE(card->currentImageUrl());
  ASSERT_TRUE(card->imageView()->image());
  EXPECT_EQ(card->imageView()->image()->size().width, 2);
  // The address again: loaded again, straight from the memory cache.
  show(server_.url("/red.png"));
  // Checked without turning the run loop, so the image must have been set during the digest
  // itself. The count of 1 below shows that the server was not asked again.
  ASSERT_TRUE(card->imageView()->image());
  EXPECT_EQ(card->imageView()->image()->size().width, 8);
  EXPECT_EQ(server_.requests("/red.png"), 1);
  // A scope image is shown as it is; nothing changes nothing.
  auto own = UIImage::imageWithData(NSAny::data(solidPng(3, 3, 0)));
  show(NSAny::object<UIImage>(own));
  EXPECT_EQ(card->imageView()->image(), own);
  // With the key gone the binding yields no value, and the card keeps the image it has instead of
  // clearing it.
  scope_.removeObjectForKey("src");
  deck_->digest();
  EXPECT_EQ(card->imageView()->image(), own);
}

TEST_F(ImageCardTest, ASlowOldImageNeverReplacesTheNewOne) {
  // The answer is held back before the deck is built, so the first load cannot finish early.
  server_.hold("/red.png");
  scope_.setObject(server_.url("/red.png"), "src");
  auto card = image(R"({"type": "image", "src": "{{src}}", "width": 60, "height": 60})");
  // Waiting until the server has the red request makes sure that it really is under way when the
  // address changes.
  ASSERT_TRUE(server_.waitForRequests("/red.png", 1));
  show(server_.url("/blue.png"));
  ASSERT_TRUE(showsWidth(card, 4));
  server_.release("/red.png");
  auto cache = ImageDownloadCache::shared();
  // The red image appearing in the memory cache proves that the late answer has arrived, and the
  // drain then lets its callbacks run. Without both, the width check could pass before the old
  // image had any chance to replace the new one.
  ASSERT_TRUE(im_run_loop_run_until([&] { return cache->imageFromMemory(server_.url("/red.png")) != nullptr; }, 10));
  im_run_loop_drain();
  EXPECT_EQ(card->imageView()->image()->size().width, 4);

  // A failed load leaves the image as it was.
  show(server_.url("/missing.png"));
  ASSERT_TRUE(server_.waitForRequests("/missing.png", 1));
  // The server has seen the request, but the card still needs time to receive the failure, hence
  // the short run.
  im_run_loop_run_for(0.2);
  EXPECT_EQ(card->imageView()->image()->size().width, 4);
}

TEST_F(ImageCardTest, ScaleAndHideCondition) {
  auto card = image(R"({"type": "image", "src": "star", "hidden": "{{hide}}", "scale": 0.5,
                        "width": 100, "height": 80})");
  // Half of 100 by 80 is 50 by 40, centred in the card: (100 - 50) / 2 = 25 and (80 - 40) / 2 =
  // 20.
  EXPECT_TRUE(CGRectEqualToRect(card->imageView()->frame(), CGRectMake(25, 20, 50, 40)));
  EXPECT_FALSE(card->imageView()->isHidden());
  // The hide condition is a binding like src, so it takes effect with the next digest.
  scope_.setObject(1, "hide");
  deck_->digest();
  EXPECT_TRUE(card->imageView()->isHidden());
  auto whole = image(R"({"type": "image", "src": "star", "width": 100, "height": 80, "content-mode": "center"})");
  // Without a scale the image view fills the card, and the content mode decides how the picture
  // sits inside it.
  EXPECT_TRUE(CGRectEqualToRect(whole->imageView()->frame(), CGRectMake(0, 0, 100, 80)));
  EXPECT_EQ(whole->imageView()->contentMode(), UIViewContentModeCenter);
}

}  // namespace
