// The live drawing screen on its own: the toolbar of a pad and of a phone,
// the canvas transform under pinch, rotation, pan and a turn of the
// device, which touches reach which recognizer (taps undo and redo unless
// the fingers move), the stroke panel's toggle and mirror, the background
// theme, and the ways it refuses to host or join.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "live/SkChatOverlay.h"
#include "live/SkStrokeGesture.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/SizeFloater.h"
#include "platform/uikit/MTKView.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "live/SkNetModalViewController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UIRotationGestureRecognizer.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UITouchInjector.h"
#include "sk/sk_client.h"
#include "sk/sk_net.h"
#include "tests/live/sk_document_screen_fixture.h"

namespace {

using ScreenTest = DocumentScreenTest;

TEST_F(ScreenTest, ToolbarOnPadAndPhone) {
  struct Case {
    bool pad;
    size_t left, right;
    CGFloat titleWidth;
  };
  for (const Case& c : {Case{true, 4, 2, 264}, Case{false, 2, 1, 176}}) {
    SCOPED_TRACE(c.pad ? "pad" : "phone");
    show(c.pad);
    auto& item = screen_->navigationItem();
    EXPECT_EQ(item.leftBarButtonItems().size(), c.left);
    EXPECT_EQ(item.rightBarButtonItems().size(), c.right);
    for (const auto& b : item.leftBarButtonItems()) EXPECT_TRUE(b->image());
    ASSERT_TRUE(item.titleView());
    EXPECT_EQ(item.titleView()->frame().size.width, c.titleWidth);
    EXPECT_EQ(item.titleView()->frame().size.height, 44);
    EXPECT_TRUE(CGRectEqualToRect(screen_->colorPreview()->frame(), CGRectMake(115, 5, 33, 33)));
    EXPECT_TRUE(CGRectEqualToRect(screen_->toolbarButtonStroke()->frame(), CGRectMake(154, 0, 44, 44)));
    // The swatch shows the local participant's colour once the document opened.
    CGFloat r = 0, g = 0, b = 0, a = 0;
    screen_->colorPreview()->color()->getRed(&r, &g, &b, &a);
    const sk_color_t mine = sk_client_get_color(sk_state_get_client(state()));
    EXPECT_NEAR(r, mine.r, 1e-6);
    EXPECT_NEAR(b, mine.b, 1e-6);
    EXPECT_TRUE(state()->net);  // hosting
    ASSERT_TRUE(release());
  }
}

// Pinch zooms about the fingers within 1/8 to 8, measured by the
// determinant so that rotation leaves it; a turn of the device refits.
TEST_F(ScreenTest, PinchRotationAndPanMoveTheCanvas) {
  show(true);
  auto canvas = screen_->canvas();
  ASSERT_TRUE(canvas);
  EXPECT_NEAR(SkDocumentViewController::zoomOf(canvas->transform()), 768.0 / 1024, 1e-9);
  struct Case {
    CGFloat rotation, scale, zoom;
  };
  const Case cases[] = {{0, 10, 8}, {0, 0.05, 0.125}, {0, 2, 2}, {0.7, 2, 2}, {2.5, 0.5, 0.5}};
  auto pinch = std::make_shared<UIPinchGestureRecognizer>(nullptr, nullptr);
  auto turn = std::make_shared<UIRotationGestureRecognizer>(nullptr, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    canvas->setTransform(CGAffineTransformIdentity);
    turn->setRotation(c.rotation);
    screen_->gestureRotationAction(*turn);
    EXPECT_EQ(turn->rotation(), 0);
    EXPECT_NEAR(SkDocumentViewController::zoomOf(canvas->transform()), 1, 1e-9);
    pinch->setScale(c.scale);
    screen_->gesturePinchAction(*pinch);
    EXPECT_NEAR(SkDocumentViewController::zoomOf(canvas->transform()), c.zoom, 1e-9);
    EXPECT_EQ(pinch->scale(), 1);
  }
  screen_->viewWillTransitionToSize(CGSizeMake(1024, 768));
  const CGAffineTransform t = canvas->transform();
  EXPECT_NEAR(t.a, 1, 1e-9);
  EXPECT_NEAR(t.b, 0, 1e-9);
  EXPECT_NEAR(t.tx, 512, 1e-9);
  EXPECT_NEAR(t.ty, 384, 1e-9);
}

// Real fingers: a stroke, a two-finger tap undoes it, a three-finger tap
// redoes it, a two-finger tap that spreads into a pinch undoes nothing.
TEST_F(ScreenTest, TapsUndoAndRedoUnlessTheFingersMove) {
  show(true);
  UITouchInjector in(window_);
  double t = 20;
  const uint32_t before = sk_history_get_count(state()->history);
  in.down(1, {300, 500}, t);
  for (int i = 1; i <= 10; ++i) in.move(1, {300.0 + 20 * i, 500.0 + 5 * i}, t + 0.03 * i);
  in.up(1, {500, 550}, t + 0.35);
  ASSERT_TRUE(pump([&] { return sk_history_get_count(state()->history) > before; }));
  // Fingers land together and lift together, as on a touchscreen.
  auto all = [&](int fingers, UITouchPhase phase, CGFloat gap, double at) {
    std::vector<UITouchInjector::Input> changes;
    for (int f = 0; f < fingers; ++f) {
      UITouchInjector::Input input;
      input.finger = f + 1;
      input.phase = phase;
      input.sample = UITouchInjector::sampleAt({300.0 + gap * f, 600}, at);
      changes.push_back(input);
    }
    in.send(changes, at);
  };
  auto tap = [&](int fingers, CGFloat spread) {
    t += 2;
    all(fingers, UITouchPhaseBegan, 40, t);
    for (int step = 1; spread > 0 && step <= 4; ++step) all(fingers, UITouchPhaseMoved, 40 + spread * step, t + 0.02 * step);
    all(fingers, UITouchPhaseEnded, 40 + (spread > 0 ? spread * 4 : 0), t + 0.1);
    pump([] { return false; }, 0.1);
  };
  tap(2, 0);
  EXPECT_EQ(undone(), 1u);
  tap(3, 0);
  EXPECT_EQ(undone(), 0u);
  const CGFloat zoom = SkDocumentViewController::zoomOf(screen_->canvas()->transform());
  tap(2, 30);
  EXPECT_EQ(undone(), 0u);
  EXPECT_GT(SkDocumentViewController::zoomOf(screen_->canvas()->transform()), zoom * 1.5);
}

// Only touches that start on the screen's own view or the canvas reach the
// canvas recognizers; one on the floater or the overlay starts no stroke.
TEST_F(ScreenTest, TouchesOnTheFloaterOrOverlayReachNoCanvasRecognizer) {
  show(true);
  struct Case {
    const char* name;
    std::shared_ptr<UIView> view;
    bool reaches;
  };
  const Case cases[] = {{"screen", screen_->view(), true},
                        {"canvas", screen_->canvas(), true},
                        {"size floater", screen_->sizeFloater(), false},
                        {"overlay", screen_->chatOverlay(), false},
                        {"floater's slider", screen_->sizeFloater()->subviews().front(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto touch = std::make_shared<UITouch>();
    touch->setView(c.view);
    for (const auto& g : screen_->simultaneousGestures())
      EXPECT_EQ(screen_->gestureRecognizerShouldReceiveTouch(*g, touch), c.reaches);
  }
  // The floater spans the bottom; the overlay sits in the bottom right.
  const CGSize size = screen_->view()->bounds().size;
  EXPECT_EQ(CGRectGetMaxY(screen_->sizeFloater()->frame()), size.height);
  EXPECT_EQ(screen_->sizeFloater()->frame().size.width, size.width);
  EXPECT_EQ(CGRectGetMaxX(screen_->chatOverlay()->frame()), size.width);
  // A drag along the floater from its handle (on a slider it would change
  // the size, which the session records) moves no canvas and draws nothing.
  pump([] { return false; }, 0.2);
  const uint32_t before = sk_history_get_count(state()->history);
  const CGRect floater = screen_->sizeFloater()->convertRectToView(screen_->sizeFloater()->bounds(), nullptr);
  UITouchInjector in(window_);
  const CGFloat x = CGRectGetMidX(floater), y = CGRectGetMinY(floater) + SizeFloater::kRowHeight / 2;
  in.down(1, {x, y}, 20);
  for (int i = 1; i <= 8; ++i) in.move(1, {x + 30 * i, y}, 20 + 0.03 * i);
  in.up(1, {x + 240, y}, 20.4);
  pump([] { return false; }, 0.3);
  EXPECT_EQ(sk_history_get_count(state()->history), before);
}

// The stroke button opens its panel and closes it; only the mirror choice
// acts, and "vert" carries the canvas height first.
TEST_F(ScreenTest, TheStrokeButtonTogglesItsPanelAndTheMirrorActs) {
  show(true);
  screen_->handleStrokeTapped();
  auto first = screen_->popover();
  ASSERT_TRUE(first && first->isPopoverVisible());
  EXPECT_EQ(screen_->popoverKind().value_or(""), "stroke");
  auto page = std::dynamic_pointer_cast<IMDeckController>(first->contentViewController());
  ASSERT_TRUE(page);
  auto deck = page->deck();
  EXPECT_EQ(deck->scope()["mirror"].string(), "none");
  EXPECT_EQ(deck->scope()["shape"].string(), "freehand");
  sk_client_s* me = sk_state_get_client(state());
  struct Case {
    const char* choice;
    int32_t mode;
    float x, y;
  };
  const Case cases[] = {{"vert", 2, 2048, 0}, {"horz", 1, 1536, 0}, {"both", 3, 1536, 2048}, {"none", 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    deck->update("{{mirror}}", NSAny::string(c.choice));
    pump([] { return false; }, 0.05);
    EXPECT_EQ(me->mirror_mode, c.mode);
    EXPECT_EQ(me->mirror_x, c.x);
    EXPECT_EQ(me->mirror_y, c.y);
  }
  deck->update("{{shape}}", NSAny::string("circle"));
  EXPECT_EQ(me->mirror_mode, 0);
  screen_->handleStrokeTapped();
  EXPECT_FALSE(screen_->popover());
  EXPECT_FALSE(screen_->popoverKind());
  EXPECT_FALSE(first->isPopoverVisible());
  screen_->handleStrokeTapped();
  ASSERT_TRUE(screen_->popover());
  EXPECT_NE(screen_->popover(), first);
}

TEST_F(ScreenTest, TheBackgroundTheme) {
  struct Case {
    const char* theme;
    const char* expect;  // "css", "pattern" or "plain"
  };
  const Case cases[] = {{"#336699", "css"}, {"shape_freehand.png", "pattern"}, {"no-such-image.png", "plain"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theme);
    NSUserDefaults::standardUserDefaults()->setObject(NSAny::string(c.theme), "theme-desktop");
    show(true);
    auto bg = screen_->view()->backgroundColor();
    ASSERT_TRUE(bg);
    const std::string kind = c.expect;
    EXPECT_EQ(bg->colorModel() == UIColor::Model::Pattern, kind == "pattern");
    if (kind == "css") {
      CGFloat r = 0, g = 0, b = 0, a = 0;
      bg->getRed(&r, &g, &b, &a);
      EXPECT_NEAR(r, 0x33 / 255.0, 1e-6);
      EXPECT_NEAR(b, 0x99 / 255.0, 1e-6);
    }
    if (kind == "plain") {
      EXPECT_TRUE(bg->isEqual(*IMStyle::color(kIMStyleBodyBg)));
    }
    ASSERT_TRUE(release());
  }
}

// A join to a port outside 1–65535 connects nowhere and says so; a host
// whose server cannot start says so too. Both leave the screen.
TEST_F(ScreenTest, RefusedJoinsAndAFailedHostLeaveWithAnAlert) {
  struct Case {
    int64_t port;
    const char* title;
  };
  for (const Case& c : {Case{0, "Error connecting"}, Case{70000, "Error connecting"}, Case{-8089, "Error connecting"}}) {
    SCOPED_TRACE(c.port);
    show(true, SkDocumentViewController::make("key", "127.0.0.1", c.port));
    EXPECT_FALSE(state()->net);
    EXPECT_FALSE(screen_->modalConnecting());
    EXPECT_NE(nav_->topViewController(), screen_);
    auto alert = std::dynamic_pointer_cast<UIAlertController>(presented());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), c.title);
    ASSERT_TRUE(release());
  }
  // A server already on the port: hosting fails.
  sk_state_s* other = sk_state_create(64, 64);
  sk_state_net_host(other, 0);
  ASSERT_TRUE(other->net);
  im_device_set_profile(im_device_pad_mini());
  nav_ = UINavigationController::make(UIViewController::make());
  window_->setRootViewController(nav_);
  screen_ = SkDocumentViewController::make();
  screen_->setHostingPort(other->net->port);
  nav_->pushViewController(screen_, false);
  screen_->view();
  pump([&] { return screen_->canvas() != nullptr; }, 5);
  EXPECT_FALSE(state()->net);
  auto alert = std::dynamic_pointer_cast<UIAlertController>(presented());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Error");
  EXPECT_NE(nav_->topViewController(), screen_);
  EXPECT_EQ(fake_.requestsTo("/api/v2/sk/new").size(), 0u);
  ASSERT_TRUE(release());
  sk_state_destroy(other);
}

// "DocDisconnected" leaves only while a sheet is up.
TEST_F(ScreenTest, ADisconnectLeavesOnlyWhileASheetIsUp) {
  struct Case {
    const char* name;
    std::vector<NSNotificationName> before;
    bool leaves;
  };
  const Case cases[] = {{"connecting", {}, true},
                        {"syncing", {DocConnected, DocSyncBegin}, true},
                        {"relabelled", {DocSyncBegin}, true},
                        {"synced", {DocConnected, DocSyncBegin, DocSyncEnd}, false}};
  const uint16_t nobody = inkmoor_test::freeLoopbackPort();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    show(true, SkDocumentViewController::make("key", "127.0.0.1", nobody));
    ASSERT_TRUE(screen_->modalConnecting());
    EXPECT_EQ(screen_->modalConnecting()->label()->text(), "Connecting...");
    auto center = NSNotificationCenter::defaultCenter();
    for (const auto& name : c.before) center->postNotificationName(name);
    if (std::string(c.name) == "relabelled") {
      EXPECT_FALSE(screen_->modalConnecting());
      ASSERT_TRUE(screen_->modalSyncing());
      EXPECT_EQ(screen_->modalSyncing()->label()->text(), "Syncing...");
      EXPECT_EQ(presented(), screen_->modalSyncing());
    }
    center->postNotificationName(DocDisconnected);
    EXPECT_EQ(nav_->topViewController() != screen_, c.leaves);
    auto alert = std::dynamic_pointer_cast<UIAlertController>(presented());
    EXPECT_EQ(alert != nullptr, c.leaves);
    if (alert) {
      EXPECT_EQ(alert->title(), "Error connecting");
      EXPECT_EQ(alert->message(),
                "Could not connect to the live session, it may no longer be active or there is a networking error.");
    }
    if (!c.leaves) {
      EXPECT_FALSE(presented());
    }
    ASSERT_TRUE(release());
  }
}

}  // namespace
