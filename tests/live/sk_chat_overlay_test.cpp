// The session overlay and its participant list: which events show a
// bubble, how bubbles stack and leave on the virtual clock, which touches
// the overlay takes, the list the icon opens, and pictures of both over a
// drawn canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "live/SkChatBubble.h"
#include "live/SkChatOverlay.h"
#include "live/SkChatUserCell.h"
#include "live/SkChatViewController.h"
#include "live/SkDocument.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverContainerLook.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"
#include "sk/sk_client.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_msg.h"
#include "sk/sk_point.h"
#include "sk/sk_state.h"
#include "tests/live/live_screen_fixture.h"

namespace {

class ChatOverlayTest : public LiveScreenTest {
 protected:
  void SetUp() override {
    LiveScreenTest::SetUp();
    window_->setFrame(CGRectMake(0, 0, 768, 1024));
    root_->view()->setFrame(window_->bounds());
    doc_ = SkDocument::make((home_.path() / "chat.inkmoorSession").string());
    sk_state_set_user_info(doc_->state(), 7, "ada", "");
    // A light theme's bar text, as the icon shows over white paper.
    IMStyle::setColor(color_from_rgb_hex(0x3a3a3e), kIMStyleNavbarText);
    canvas_ = UIImageView::make(window_->bounds());
    root_->view()->addSubview(canvas_);
  }
  void TearDown() override {
    // The window may outlive the test: the overlay (and the document it
    // holds) must not.
    if (overlay_) overlay_->removeFromSuperview();
    overlay_.reset();
    LiveScreenTest::TearDown();
    doc_.reset();
    MTLWaitUntilIdle();
    im_run_loop_drain();
  }
  // The overlay over the lower half of the screen, as the drawing screen lays it.
  void addOverlay() {
    const CGSize s = root_->view()->bounds().size;
    overlay_ = SkChatOverlay::make(doc_, CGRectMake(0, s.height - s.height * 0.5, s.width, s.height * 0.5));
    root_->view()->addSubview(overlay_);
    window_->layoutIfNeeded();
  }
  void event(sk_event_t e) { sk_state_dispatch_event(doc_->state(), e, 0, nullptr); }
  static std::string text(const std::shared_ptr<UIView>& bubble) {
    return std::static_pointer_cast<SkChatBubble>(bubble)->label()->text();
  }
  // The list on top of the presented screens, if the icon opened one.
  std::shared_ptr<SkChatViewController> openList() const {
    auto nav = std::dynamic_pointer_cast<UINavigationController>(root_->presentedViewController());
    return nav ? std::dynamic_pointer_cast<SkChatViewController>(nav->topViewController()) : nullptr;
  }
  // A few coloured strokes of the local participant on a white layer,
  // composited.
  void drawStrokes() {
    auto mtl = MTLCreateSystemDefaultDevice();
    sk_device_set(doc_->state(), mtl, mtl->newCommandQueue());
    sk_state_s* s = doc_->state();
    s->builder.Clear();
    const sk::Color4 white(1, 1, 1, 1);
    sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 0, &white).Union());
    sk_client_s* me = sk_state_get_client(s);
    const float colors[3][3] = {{0.85f, 0.2f, 0.2f}, {0.2f, 0.5f, 0.9f}, {0.2f, 0.7f, 0.3f}};
    for (int k = 0; k < 3; ++k) {
      sk_client_set_color(me, colors[k][0], colors[k][1], colors[k][2]);
      sk_client_set_size(me, 40);
      std::vector<sk_point_t> pts;
      for (int i = 0; i < 60; ++i) {
        sk_point_t p;
        sk_point_init(&p);
        p.pos_x = 150.0f + 20.0f * float(i);
        p.pos_y = 500.0f + 400.0f * float(k) + 180.0f * std::sin(float(i) / 6.0f + float(k));
        p.time = i * 4.0 / 255;
        pts.push_back(p);
      }
      sk_client_stroke_begin(me);
      sk_client_stroke_move(me, uint32_t(pts.size()), pts.data());
      sk_state_update(doc_->state());
      sk_client_stroke_end(me);
      sk_state_update(doc_->state());
    }
    std::shared_ptr<UIImage> image;
    bool done = false;
    doc_->thumbnail(768, [&](std::shared_ptr<UIImage> i) {
      image = std::move(i);
      done = true;
    });
    ASSERT_TRUE(im_run_loop_run_until(
        [&] {
          sk_state_update(doc_->state());
          return done;
        },
        60));
    ASSERT_TRUE(image);
    canvas_->setContentMode(UIViewContentModeScaleAspectFill);
    canvas_->setImage(image);
  }

  std::shared_ptr<SkDocument> doc_;
  std::shared_ptr<UIImageView> canvas_;
  std::shared_ptr<SkChatOverlay> overlay_;
};

TEST_F(ChatOverlayTest, ConnectionAndParticipantEventsAddTheirBubble) {
  addOverlay();
  struct Case {
    sk_event_t event;
    const char* bubble;  // null: none
  };
  const Case cases[] = {{sk_event_client_added, "New connection!"},
                        {sk_event_client_info, "Got client info"},
                        {sk_event_client_removed, "Client disconnected"},
                        {sk_event_history_changed, nullptr},
                        {sk_event_connected, "Connected"},
                        {sk_event_disconnected, "Disconnected"},
                        {sk_event_net_stats, nullptr},
                        {sk_event_sync_end, nullptr},
                        {sk_event_canvas_dirty, nullptr},
                        {sk_event_client_texture, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.event));
    const size_t before = overlay_->bubbles().size();
    event(c.event);
    if (!c.bubble) {
      EXPECT_EQ(overlay_->bubbles().size(), before);
      continue;
    }
    ASSERT_EQ(overlay_->bubbles().size(), before + 1);
    EXPECT_EQ(text(overlay_->bubbles().back()), c.bubble);
    EXPECT_EQ(overlay_->bubbles().back()->superview().get(), overlay_.get());
  }
}

TEST_F(ChatOverlayTest, BubblesStackNewestLowestAndLeaveOldestFirst) {
  addOverlay();
  const CGSize size = overlay_->bounds().size;
  const CGRect icon = overlay_->chatIcon()->frame();
  EXPECT_DOUBLE_EQ(icon.origin.x, size.width - 10 - icon.size.width);
  EXPECT_DOUBLE_EQ(icon.origin.y, size.height - 10 - icon.size.height);
  const sk_event_t events[] = {sk_event_connected, sk_event_client_added, sk_event_client_info};
  for (sk_event_t e : events) {
    event(e);
    im_run_loop_run_for(1);
  }
  const auto bubbles = overlay_->bubbles();
  ASSERT_EQ(bubbles.size(), 3u);
  // Newest at the bottom edge, each older one 10 points above the next,
  // all right-aligned 10 points left of the icon.
  CGFloat bottom = size.height - 10;
  for (size_t i = bubbles.size(); i-- > 0;) {
    const CGRect f = bubbles[i]->frame();
    EXPECT_DOUBLE_EQ(f.origin.y + f.size.height, bottom) << i;
    EXPECT_DOUBLE_EQ(f.origin.x + f.size.width, icon.origin.x - 10) << i;
    const CGSize fit = bubbles[i]->sizeThatFits(CGSizeMake(size.width - 30 - icon.size.width, size.height));
    EXPECT_DOUBLE_EQ(f.size.width, fit.width) << i;
    bottom = f.origin.y - 10;
  }
  // The first arrived at 0 s: gone from the list at 5 s, faded out and
  // removed from the overlay a quarter second later; the others follow
  // a second apart, in arrival order.
  for (size_t gone = 1; gone <= 3; ++gone) {
    SCOPED_TRACE(gone);
    im_run_loop_run_for(gone == 1 ? 2.1 : 0.8);  // 0.1 s after its 5 s
    ASSERT_EQ(overlay_->bubbles().size(), 3 - gone);
    for (size_t i = 0; i < overlay_->bubbles().size(); ++i) EXPECT_EQ(overlay_->bubbles()[i], bubbles[gone + i]);
    EXPECT_EQ(bubbles[gone - 1]->superview(), overlay_);
    EXPECT_EQ(bubbles[gone - 1]->alpha(), 0);
    im_run_loop_run_for(0.2);
    EXPECT_EQ(bubbles[gone - 1]->superview(), nullptr);
    if (gone < 3) {
      EXPECT_EQ(bubbles[gone]->superview(), overlay_);
    }
  }
}

TEST_F(ChatOverlayTest, OnlyTheIconsCornerTakesTouches) {
  int canvasTaps = 0;
  canvas_->setUserInteractionEnabled(true);
  canvas_->addGestureRecognizer(
      std::make_shared<UITapGestureRecognizer>(canvas_, [&](UIGestureRecognizer&) { ++canvasTaps; }));
  addOverlay();
  const CGRect icon = overlay_->chatIcon()->frame();
  const CGRect frame = overlay_->frame();
  struct Case {
    CGPoint at;  // in the overlay
    bool overlay;
  };
  const Case cases[] = {
      {{20, 20}, false},                                                  // far from the icon
      {{icon.origin.x - 5, icon.origin.y + 5}, false},                    // left of the icon
      {{icon.origin.x + 5, icon.origin.y - 5}, false},                    // above it
      {{CGRectGetMidX(icon), CGRectGetMidY(icon)}, true},                 // on it
      {{frame.size.width - 3, frame.size.height - 3}, true},              // the margin beside and below it
  };
  for (const auto& c : cases) {
    const CGPoint p = CGPointMake(frame.origin.x + c.at.x, frame.origin.y + c.at.y);
    auto hit = window_->hitTest(p, nullptr);
    const bool inOverlay = hit && (hit == overlay_ || hit->isDescendantOfView(overlay_));
    EXPECT_EQ(inOverlay, c.overlay) << c.at.x << "," << c.at.y;
  }
  UITouchInjector touches(window_);
  const CGPoint away = CGPointMake(frame.origin.x + 100, frame.origin.y + 100);
  touches.down(1, away, 1.0);
  touches.up(1, away, 1.05);
  settle();
  EXPECT_EQ(canvasTaps, 1);
  EXPECT_EQ(openList(), nullptr);
  const CGPoint onIcon = CGPointMake(frame.origin.x + CGRectGetMidX(icon), frame.origin.y + CGRectGetMidY(icon));
  touches.down(1, onIcon, 2.0);
  touches.up(1, onIcon, 2.05);
  settle();
  EXPECT_EQ(canvasTaps, 1);
  EXPECT_NE(openList(), nullptr);
}

TEST_F(ChatOverlayTest, TheIconOpensTheListAnchoredOnIt) {
  addOverlay();
  overlay_->handleTap();
  settle();
  auto list = openList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->state(), doc_->state());
  EXPECT_EQ(list->document(), doc_);
  EXPECT_EQ(list->preferredContentSize().width, 320);
  EXPECT_EQ(list->preferredContentSize().height, 436);
  auto nav = root_->presentedViewController();
  EXPECT_EQ(nav->modalPresentationStyle(), UIModalPresentationPopover);
  auto popover = nav->popoverPresentationController();
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->sourceView(), overlay_->chatIcon());
  EXPECT_TRUE(CGRectEqualToRect(popover->sourceRect(), overlay_->chatIcon()->bounds()));
  // One participant, the local one; no messages; the input area flat.
  window_->layoutIfNeeded();
  ASSERT_EQ(list->usersList()->numberOfRowsInSection(0), 1);
  auto cell = std::dynamic_pointer_cast<SkChatUserCell>(list->usersList()->cellForRowAtIndexPath({0, 0}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->textLabel()->text(), "ada");
  EXPECT_EQ(list->chatsList()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(list->inputFrame()->frame().size.height, 0);
  const CGSize v = list->view()->bounds().size;
  EXPECT_TRUE(CGRectEqualToRect(list->usersList()->frame(), CGRectMake(v.width - 160, 10, 150, v.height - 30)));
  EXPECT_TRUE(CGRectEqualToRect(list->chatsList()->frame(), CGRectMake(10, 10, v.width - 180, v.height - 30)));
  // The names read over the canvas thumbnail, which fills the view beneath.
  EXPECT_TRUE(CGRectEqualToRect(list->thumbImageView()->frame(), list->view()->bounds()));
  const auto& order = list->view()->subviews();
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), list->thumbImageView());
}

TEST_F(ChatOverlayTest, WithoutAControllerAboveATapShowsNothing) {
  auto loose = SkChatOverlay::make(doc_, CGRectMake(0, 0, 300, 200));
  loose->handleTap();
  settle();
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  EXPECT_EQ(doc_->state()->ref_count, 2u);  // the document's and the overlay's
}

// How the overlay and the open list look over a drawn canvas
// (tests-output/chat-overlay.png, tests-output/chat-list.png).
TEST_F(ChatOverlayTest, PicturesOverADrawnCanvas) {
  drawStrokes();
  addOverlay();
  for (sk_event_t e : {sk_event_connected, sk_event_client_added, sk_event_client_info}) event(e);
  im_run_loop_run_for(0.5);
  window_->layoutIfNeeded();
  EXPECT_TRUE(UIViewWritePNG(window_, inkmoor_test::outputPath("chat-overlay.png"), 1));
  // The theme's popover look: a white rounded card with a shadow.
  struct KeptLook {
    UIPopoverContainerLook look = UIPopoverContainerLook::defaultLook();
    ~KeptLook() { UIPopoverContainerLook::defaultLook() = look; }
  } kept;
  UIPopoverContainerLook& look = UIPopoverContainerLook::defaultLook();
  look.backgroundColor = UIColor::whiteColor();
  look.cornerRadius = 10;
  look.shadowColor = UIColor::colorWithWhite(0, 0.4);
  look.shadowBlur = 12;
  overlay_->handleTap();
  ASSERT_TRUE(im_run_loop_run_until(
      [&] {
        sk_state_update(doc_->state());
        return openList() && openList()->thumbImageView()->image();
      },
      60));
  window_->layoutIfNeeded();
  EXPECT_TRUE(UIViewWritePNG(window_, inkmoor_test::outputPath("chat-list.png"), 1));
}

}  // namespace
