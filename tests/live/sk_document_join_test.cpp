// Meeting over loopback: a host engine on a free port is listed by the fake
// community service; the list joins it by a tap, the sheets go from
// "Connecting..." to "Syncing..." to gone; a colour and a mirror chosen on
// the screen reach the host, strokes of both sides end in identical tiles;
// Cancel on a sheet makes the host see the device leave. A
// picture of the joined screen is written for a person to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colorlayers/ColorPanelViewController.h"
#include "live/SkNetModalViewController.h"
#include "live/SkSessionCell.h"
#include "live/SkSessionsController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/MTKView.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"
#include "sk/sk_client.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_net.h"
#include "sk/sk_point.h"
#include "tests/live/sk_document_screen_fixture.h"
#include "tests/sk/net/sk_loop_fixture.h"

namespace {

class JoinTest : public DocumentScreenTest {
 protected:
  void SetUp() override {
    DocumentScreenTest::SetUp();
    auto mtl = MTLCreateSystemDefaultDevice();
    host_ = sk_state_create(SkDocument::kCanvasWidth, SkDocument::kCanvasHeight);
    sk_device_set(host_, mtl, mtl->newCommandQueue());
    sk_state_set_user_info(host_, 1, "hana", "");
    sk_state_net_host(host_, 0);
    ASSERT_TRUE(host_->net);
    fake_.reply("/api/v2/sk/list", 200,
                R"({"items": [{"nickname": "hana", "room_key": "room-1", "ip": "127.0.0.1", "port": )" +
                    std::to_string(host_->net->port) + R"(, "protocol": 20190722, "count": 1}]})");
    cache_ = std::make_shared<ImageDownloadCache>((home_.path() / "images").string());
    ImageDownloadCache::setShared(cache_);
  }
  void TearDown() override {
    DocumentScreenTest::TearDown();
    ImageDownloadCache::setShared(nullptr);
    if (host_) sk_state_destroy(host_);
    im_run_loop_drain();
  }
  std::vector<sk_state_s*> engines() override {
    auto all = DocumentScreenTest::engines();
    all.push_back(host_);
    return all;
  }
  sk_client_s* guestOnHost() const { return sk_state_get_client_by_id(host_, state()->local_id); }
  bool joined() const {
    return state()->local_id != static_cast<sk_client_id_t>(-1) && sk_state_get_client_count(host_) == 2 &&
           sk_state_get_client_count(state()) == 2 && guestOnHost();
  }
  // Strokes of the host, drawn through its engine.
  void hostDraws() {
    sk_client_s* me = sk_state_get_client(host_);
    sk_client_set_color(me, 0.2f, 0.5f, 0.9f);
    sk_client_set_size(me, 30);
    std::vector<sk_point_t> pts;
    for (int i = 0; i < 40; ++i) {
      sk_point_t p;
      sk_point_init(&p);
      p.pos_x = 300.0f + 20.0f * float(i);
      p.pos_y = 1300.0f + 150.0f * std::sin(float(i) / 5.0f);
      p.time = i * 0.02;
      pts.push_back(p);
    }
    sk_client_stroke_begin(me);
    sk_client_stroke_move(me, uint32_t(pts.size()), pts.data());
    sk_state_update(host_);
    sk_client_stroke_end(me);
  }

  sk_state_s* host_ = nullptr;
  std::shared_ptr<ImageDownloadCache> cache_;
};

TEST_F(JoinTest, JoinedByATapTheScreenDrawsWithTheHost) {
  // The sheet shown as the device connects and as its sync ends, each seen
  // before the screen takes it down: these observers come before the
  // screen's. The join may run while the tap is still being served.
  std::vector<std::string> sheets;
  auto record = [&](const NSNotification&) {
    if (auto sheet = std::dynamic_pointer_cast<SkNetModalViewController>(presented()))
      sheets.push_back(sheet->label()->text());
  };
  auto watcher = std::make_shared<int>(0);
  for (const NSNotificationName& name : {DocConnected, DocSyncEnd})
    NSNotificationCenter::defaultCenter()->addObserver(watcher, name, NSAny(), record);
  joinByTap();
  ASSERT_TRUE(pump([&] { return joined() && !presented(); }));
  EXPECT_EQ(sheets, (std::vector<std::string>{"Connecting...", "Syncing..."}));
  EXPECT_FALSE(screen_->modalConnecting());
  EXPECT_FALSE(screen_->modalSyncing());

  // A colour chosen in the panel reaches the host.
  screen_->colorPreviewWasTapped(screen_->colorPreview());
  auto nav = std::dynamic_pointer_cast<UINavigationController>(presented());
  ASSERT_TRUE(nav);
  auto panel = std::dynamic_pointer_cast<ColorPanelViewController>(nav->topViewController());
  ASSERT_TRUE(panel);
  panel->changeToColor(UIColor::colorWithRed(0.9, 0.2, 0.1, 1));
  screen_->dismissColorPanelAction();
  ASSERT_TRUE(pump([&] { return std::abs(sk_client_get_color(guestOnHost()).r - 0.9f) < 1e-3; }));
  EXPECT_NEAR(sk_client_get_color(guestOnHost()).g, 0.2f, 1e-3);
  // So does a vertical mirror, with the canvas height first.
  screen_->handleStrokeTapped();
  auto page = std::dynamic_pointer_cast<IMDeckController>(screen_->popover()->contentViewController());
  page->deck()->update("{{mirror}}", NSAny::string("vert"));
  ASSERT_TRUE(pump([&] { return guestOnHost()->mirror_mode == 2; }));
  EXPECT_EQ(guestOnHost()->mirror_x, 2048);
  EXPECT_EQ(guestOnHost()->mirror_y, 0);
  page->deck()->update("{{mirror}}", NSAny::string("none"));
  screen_->handleStrokeTapped();

  // Strokes from both sides: the tiles end identical.
  UITouchInjector in(window_);
  in.down(1, {200, 400}, 30);
  for (int i = 1; i <= 12; ++i) in.move(1, {200.0 + 30 * i, 400.0 + 12 * i}, 30 + 0.03 * i);
  in.up(1, {560, 544}, 30.4);
  hostDraws();
  ASSERT_TRUE(pump([&] {
    return host_->history->committed.size() == state()->history->committed.size() &&
           !sk_client_get_stroke(sk_state_get_client(state())) && !sk_client_get_stroke(sk_state_get_client(host_)) &&
           sk_history_get_count_committed(host_->history) >= 2 && sk_loop_test::tiles(host_) == sk_loop_test::tiles(state());
  }, 20));
  EXPECT_EQ(sk_loop_test::committed(host_), sk_loop_test::committed(state()));

  // The picture: the tree renderer draws no Metal content, so the canvas
  // is shown through its read-back in an image view on the canvas's place.
  std::shared_ptr<UIImage> image;
  screen_->document()->thumbnail(1024, [&](std::shared_ptr<UIImage> i) { image = std::move(i); });
  ASSERT_TRUE(pump([&] { return image != nullptr; }, 30));
  auto shown = std::make_shared<UIImageView>(image);
  shown->setBackgroundColor(UIColor::whiteColor());
  shown->setBounds(screen_->canvas()->bounds());
  shown->setCenter(screen_->canvas()->center());
  shown->setTransform(screen_->canvas()->transform());
  screen_->view()->insertSubview(shown, 0);
  screen_->canvas()->setHidden(true);
  window_->layoutIfNeeded();
  EXPECT_TRUE(UIViewWritePNG(window_, inkmoor_test::outputPath("live-screen.png"), 1));
  shown->removeFromSuperview();
}

// Cancel on a sheet leaves: the screen and its document go, and the host
// sees the device leave. (The engine reports the link before the history
// and the whole history in one pass here, so the sheet is raised by its
// notification once the device is in.)
TEST_F(JoinTest, CancelOnTheSheetMakesTheHostSeeTheDeviceLeave) {
  joinByTap();
  ASSERT_TRUE(pump([&] { return joined() && !presented(); }));
  NSNotificationCenter::defaultCenter()->postNotificationName(DocSyncBegin);
  auto sheet = screen_->modalSyncing();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(presented(), sheet);
  std::weak_ptr<SkDocumentViewController> gone = screen_;
  std::weak_ptr<SkDocument> document = screen_->document();
  screen_.reset();
  sheet->handleCancel();
  sheet.reset();
  ASSERT_TRUE(pump([&] { return gone.expired() && document.expired(); }, 5));
  EXPECT_EQ(nav_->topViewController(), list_);
  EXPECT_FALSE(presented());
  EXPECT_TRUE(pump([&] { return sk_state_get_client_count(host_) == 1; }, 15));
}

}  // namespace
