// The drawing screen's toolbar and the panels over it: the items of each
// device profile and width, the stylus button coming with a stylus, the
// popovers toggling and swapping with their sizes, the stroke panel on a
// canvas turned on its side, and the tool toggles' toasts.
#include <gtest/gtest.h>

#include <cmath>

#include "app/AppDelegate.h"
#include "app/IMStylus.h"
#include "desktop/IMDesktopScreenHost.h"
#include "canvas/SketchStylus.h"
#include "colorlayers/ColorSwatchItem.h"
#include "community/IMNetwork.h"
#include "desktop/IMDesktopNotifications.h"
#include "panels/IMPanelHost.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "platform/cg/cg_image.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIToolbar.h"
#include "tests/desktop/desktop_screen_fixture.h"
#include "toolsettings/BrushSettingsPanel.h"
#include "toolsettings/BrushTextSettingsPanel.h"
#include "toolsettings/IMParams.h"
#include "toolsettings/IMToolsViewController.h"

namespace desktop_toolbar_test {
namespace {

using desktop_screen_fixture::DesktopControllerTest;

class DesktopToolbarTest : public DesktopControllerTest {
 protected:
  void SetUp() override {
    DesktopControllerTest::SetUp();
    IMNetwork::installResourceLookup();  // card pages from the bundle, as at launch
  }
  void TearDown() override {
    IMPanelHost::resourceJson() = nullptr;
    IMStylus::shared()->setStylusAvailable(false);
    IMStylus::shared()->setBarButton(nullptr);
    sketch_stylus_set(nullptr);
    IMDesktopScreenHost::shared() = IMDesktopScreenHost();
    DesktopControllerTest::TearDown();
  }
  // A tablet (or a phone) of that system version, its key window `width`
  // points wide, with or without a stylus.
  void profile(bool pad, const char* version, CGFloat width, CGFloat height = 700) {
    ImDeviceProfile p = im_device_profile();
    p.idiom = pad ? ImDeviceIdiom::Pad : ImDeviceIdiom::Phone;
    p.family = pad ? "iPad" : "iPhone";
    p.systemVersion = version;
    im_device_set_profile(p);
    window_->setFrame(CGRectMake(0, 0, width, height));
  }
  void stylus(bool available) {
    IMStylus::shared()->setStylusAvailable(available);
    sketch_stylus_set(IMStylus::shared());
  }
  // The toolbar as letters: Layers Undo Redo Tool Settings Colour sHape
  // stYlus Menu, X another button, ~ flexible space, a number a fixed one.
  std::string items() const {
    std::string out;
    for (const auto& item : screen_->toolBar()->items()) {
      if (!out.empty()) out += ' ';
      if (item->systemItem() == UIBarButtonSystemItemFlexibleSpace) {
        out += '~';
      } else if (item->systemItem() == UIBarButtonSystemItemFixedSpace) {
        out += std::to_string(int(item->width()));
      } else {
        const std::pair<std::shared_ptr<UIBarButtonItem>, char> named[] = {
            {screen_->layersButton(), 'L'},   {screen_->undoButton(), 'U'}, {screen_->redoButton(), 'R'},
            {screen_->toolButton(), 'T'},     {screen_->settingsButton(), 'S'}, {screen_->colorButton(), 'C'},
            {screen_->shapeButton(), 'H'},    {screen_->stylusButton(), 'Y'}, {screen_->actionsButton(), 'M'}};
        char letter = 'X';
        for (const auto& [button, l] : named)
          if (button == item) letter = l;
        out += letter;
      }
    }
    return out;
  }
  std::vector<std::string> toasts_;
};

TEST_F(DesktopToolbarTest, ItemsFollowTheDeviceTheWidthAndTheStylus) {
  const struct Case {
    bool pad;
    const char* version;
    CGFloat width;
    bool stylus;
    const char* items;
  } cases[] = {
      {false, "15.0", 390, true, "L ~ T ~ S ~ C ~ H ~ M"},
      {true, "12.4", 400, true, "L 24 U 14 R ~ T 12 S 21 H 12 C ~ M"},
      {true, "12.4", 600, true, "L 24 U 14 R ~ T 12 S 21 H 12 C 44 X 12 X ~ Y 12 M"},
      {true, "12.4", 600, false, "L 24 U 14 R ~ T 12 S 21 H 12 C 44 X 12 X ~ M"},
      {true, "15.0", 480, true, "L ~ T 14 S ~ ~ C 14 H ~ M"},
      {true, "15.0", 600, true, "L 14 U 14 R ~ T 14 S 14 C 44 H 14 X 14 X ~ 58 Y 14 M"},
      {true, "15.0", 800, false, "L 24 U 14 R ~ T 14 S 14 C 72 H 14 X 14 X ~ 68 44 14 M"},
      {true, "16.1", 800, true, "L 24 U 14 R ~ T 14 S 14 C 72 H 14 X 14 X ~ 68 Y 14 M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.pad ? "pad " : "phone ") << c.version << " width " << c.width
                                    << (c.stylus ? " stylus" : ""));
    profile(c.pad, c.version, c.width);
    stylus(c.stylus);
    screen_->updateToolbar();
    EXPECT_EQ(items(), c.items);
    EXPECT_EQ(screen_->toolbarAtTop(), c.pad);
  }
}

TEST_F(DesktopToolbarTest, TheStylusButtonComesWithAWideWindowOrASettingsChange) {
  profile(true, "15.0", 400);
  stylus(true);
  screen_->updateToolbar();
  EXPECT_EQ(items().find('Y'), std::string::npos);
  // Turned to a wide window: the layout pass rebuilds the bar.
  profile(true, "15.0", 800);
  screen_->viewDidLayoutSubviews();
  EXPECT_NE(items().find('Y'), std::string::npos);
  EXPECT_TRUE(screen_->toolbarLongPressBound());
  // The stylus turned off in the settings, then on again.
  stylus(false);
  NSNotificationCenter::defaultCenter()->postNotificationName(NSUserDefaultsDidChangeNotification);
  im_run_loop_drain();
  EXPECT_EQ(items().find('Y'), std::string::npos);
  stylus(true);
  NSNotificationCenter::defaultCenter()->postNotificationName(NSUserDefaultsDidChangeNotification);
  im_run_loop_drain();
  EXPECT_NE(items().find('Y'), std::string::npos);
}

TEST_F(DesktopToolbarTest, ASecondTapClosesAPanelAndAnotherButtonSwapsIt) {
  profile(true, "15.0", 1024, 768);
  screen_->updateToolbar();
  screen_->layersButton()->performAction();
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverLayers);
  screen_->layersButton()->performAction();
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverNone);
  EXPECT_FALSE(screen_->popoverVc());
  screen_->layersButton()->performAction();
  screen_->toolButton()->performAction();
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverTools);
  auto nav = std::dynamic_pointer_cast<UINavigationController>(screen_->popoverVc());
  ASSERT_TRUE(nav);
  EXPECT_TRUE(std::dynamic_pointer_cast<IMToolsViewController>(nav->viewControllers().front()));
  EXPECT_EQ(nav->preferredContentSize().width, 280);
  EXPECT_EQ(nav->preferredContentSize().height, 534);
  EXPECT_EQ(nav->popoverPresentationController()->barButtonItem(), screen_->toolButton());
  // Every arrow is permitted; below the top bar the list points up at its button.
  EXPECT_EQ(nav->popoverPresentationController()->permittedArrowDirections(), unsigned(UIPopoverArrowDirectionAny));
  EXPECT_EQ(nav->popoverPresentationController()->arrowDirection(), UIPopoverArrowDirectionUp);
  // With "auto_close_tools" a choice closes the list.
  NSUserDefaults::standardUserDefaults()->setBool(true, "auto_close_tools");
  screen_->toolSelected(3);
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverNone);
}

TEST_F(DesktopToolbarTest, TheToolListFillsAShortScreen) {
  profile(false, "15.0", 390, 560);
  screen_->updateToolbar();
  screen_->toolButton()->performAction();
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverNone);
  auto shown = std::dynamic_pointer_cast<UINavigationController>(screen_->presentedViewController());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->modalPresentationStyle(), UIModalPresentationFullScreen);
  EXPECT_TRUE(shown->viewControllers().front()->navigationItem().leftBarButtonItem());
}

TEST_F(DesktopToolbarTest, ToolSettingsSizeByTool) {
  profile(true, "15.0", 1024, 768);
  screen_->updateToolbar();
  for (int64_t tool = 0; tool <= 13; ++tool) {
    SCOPED_TRACE(testing::Message() << "tool " << tool);
    screen_->sketchView()->setTool(tool);
    if (screen_->sketchView()->tool() != tool || !screen_->sketchView()->getBrushSettings()) continue;
    screen_->handleToolSettingsTapped(screen_->settingsButton());
    ASSERT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverToolSettings);
    const bool wrapped = tool == 0 || tool == 2 || tool == 4 || tool == 6 || tool == 10 || tool == 11;
    auto shown = screen_->popoverVc();
    ASSERT_TRUE(shown);
    EXPECT_EQ(std::dynamic_pointer_cast<UINavigationController>(shown) != nullptr, wrapped);
    // The tool's own panel, as the tool settings make it for its settings.
    auto nav = std::dynamic_pointer_cast<UINavigationController>(shown);
    auto own = std::dynamic_pointer_cast<BrushSettingsPanel>(nav ? nav->viewControllers().front() : shown);
    ASSERT_TRUE(own);
    EXPECT_EQ(own, BrushSettingsPanel::sharedInstance());
    EXPECT_EQ(own->settings(), screen_->sketchView()->getBrushSettings());
    EXPECT_EQ(own->className(), BrushSettingsPanel::initWithSettings(own->settings())->className());
    if (auto text = std::dynamic_pointer_cast<BrushTextSettingsPanel>(own)) {
      // The text panel sizes its navigation to its controls.
      EXPECT_GT(text->params()->contentSize().height, 0);
      EXPECT_TRUE(CGSizeEqualToSize(shown->preferredContentSize(), text->params()->contentSize()));
    } else if (wrapped) {
      EXPECT_EQ(shown->preferredContentSize().width, 320);
      EXPECT_EQ(shown->preferredContentSize().height, 546);
    } else {
      auto panel = std::dynamic_pointer_cast<BrushSettingsPanel>(shown);
      ASSERT_TRUE(panel);
      const CGSize want = panel->initialSize().width != 0 ? panel->initialSize() : panel->view()->frame().size;
      EXPECT_EQ(shown->preferredContentSize().width, want.width);
    }
    screen_->popoverKill();
  }
}

// Opaque pixels of an image in its top row's middle.
bool markedAtTopMiddle(const std::shared_ptr<UIImage>& image) {
  const CGImageRef& cg = image->CGImage();
  const size_t w = CGImageGetWidth(cg);
  const std::vector<uint32_t> px = cg_image_native_pixels(cg);
  for (size_t y = 0; y < 3; ++y)
    if ((px[y * w + w / 2] >> 24) > 128) return true;
  return false;
}

TEST_F(DesktopToolbarTest, OnASidewaysCanvasHorzMeansMirrorModeTwo) {
  profile(true, "15.0", 1024, 768);
  screen_->updateToolbar();
  auto canvas = screen_->sketchView();
  canvas->setTransform(CGAffineTransformMakeRotation(-M_PI / 2));
  ASSERT_EQ(canvas->currentOrientation(), 2);
  EXPECT_FALSE(markedAtTopMiddle(screen_->shapeButton()->image()));
  screen_->handleStrokeButtonTapped(screen_->shapeButton());
  auto page = std::dynamic_pointer_cast<IMDeckController>(screen_->popoverVc());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->preferredContentSize().width, 300);  // the page's own width: it loaded
  EXPECT_EQ(page->scope()["mirror"].string(), "none");
  EXPECT_EQ(page->scope()["blend"].string(), "over");
  page->deck()->update("{{mirror}}", NSAny::string("horz"));
  page->deck()->update("{{shape}}", NSAny::string("circle"));
  page->deck()->update("{{blend}}", NSAny::string("erase"));
  im_run_loop_drain();
  EXPECT_EQ(canvas->mirrorMode(), 2);
  EXPECT_EQ(canvas->shapeMode(), 2);
  EXPECT_EQ(canvas->toolBlend(), 16);
  EXPECT_TRUE(markedAtTopMiddle(screen_->shapeButton()->image()));  // the "mirror_horz.png" overlay
  // A second tap closes; the next shows "horz" again.
  screen_->handleStrokeButtonTapped(screen_->shapeButton());
  EXPECT_FALSE(screen_->popoverVc());
  screen_->handleStrokeButtonTapped(screen_->shapeButton());
  page = std::dynamic_pointer_cast<IMDeckController>(screen_->popoverVc());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->scope()["mirror"].string(), "horz");
  EXPECT_EQ(page->scope()["shape"].string(), "circle");
}

TEST_F(DesktopToolbarTest, TheBarsButtonsShowTheToolAndTheUndoState) {
  profile(true, "15.0", 1024, 768);
  screen_->updateToolbar();
  window_->layoutIfNeeded();
  auto tool = std::dynamic_pointer_cast<UIButton>(screen_->toolButton()->view());
  auto undo = std::dynamic_pointer_cast<UIButton>(screen_->undoButton()->view());
  ASSERT_TRUE(tool && undo);
  for (int64_t t : {SketchView::kToolPen, SketchView::kToolEraser}) {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMToolChangeNotification, NSAny(t));
    auto shown = tool->imageForState(UIControlStateNormal);
    auto icon = UIImage::imageNamed(SketchView::brushIconName(t));
    ASSERT_TRUE(shown && icon);
    EXPECT_EQ(cg_image_native_pixels(shown->CGImage()), cg_image_native_pixels(icon->CGImage()));
  }
  screen_->undoEnabled(false);
  EXPECT_FALSE(undo->isEnabled());
  screen_->undoEnabled(true);
  EXPECT_TRUE(undo->isEnabled());
}

TEST_F(DesktopToolbarTest, ATabletTurnKeepsTheCanvasPoseOnScreen) {
  profile(true, "15.0", 1024, 768);
  auto canvas = screen_->sketchView();
  const CGAffineTransform pose = CGAffineTransformRotate(CGAffineTransformMakeScale(1.5, 1.5), 0.3);
  canvas->setTransform(pose);
  for (double turn : {M_PI / 2, -M_PI / 2, M_PI}) {
    SCOPED_TRACE(turn);
    const CGAffineTransform target = CGAffineTransformMakeRotation(turn);
    const CGAffineTransform before = canvas->transform();
    screen_->transitionToSize(CGSizeMake(768, 1024), target);
    im_run_loop_run_for(0.5);
    // The canvas turned back by the interface's turn: together, the same pose.
    const CGAffineTransform seen = CGAffineTransformConcat(canvas->transform(), target);
    EXPECT_NEAR(seen.a, before.a, 1e-9);
    EXPECT_NEAR(seen.b, before.b, 1e-9);
    EXPECT_NEAR(seen.c, before.c, 1e-9);
    EXPECT_NEAR(seen.d, before.d, 1e-9);
  }
}

TEST_F(DesktopToolbarTest, TheShellsStylusAnswersTheScreen) {
  AppDelegate::installDrawingScreenHost();
  profile(true, "15.0", 1024, 768);
  stylus(true);
  screen_->updateToolbar();
  ASSERT_NE(items().find('Y'), std::string::npos);
  // A canvas made again starts the stylus with the bar's stylus button.
  screen_->unloadSketchView();
  std::shared_ptr<UIBarButtonItem> started;
  auto& host = IMDesktopScreenHost::shared();
  host.stylusStartup = [&, shell = host.stylusStartup](const std::shared_ptr<UIBarButtonItem>& button) {
    started = button;
    shell(button);
  };
  screen_->ensureSketchView();
  ASSERT_TRUE(started);
  // The settings re-read at the canvas's start rebuild the bar: the stylus
  // follows to the new button.
  EXPECT_EQ(IMStylus::shared()->barButton(), screen_->stylusButton());
  screen_->stylusButton()->performAction();
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverStylus);
  auto nav = std::dynamic_pointer_cast<UINavigationController>(screen_->popoverVc());
  ASSERT_TRUE(nav);
  auto page = std::dynamic_pointer_cast<IMDeckController>(nav->viewControllers().front());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title(), "Stylus");
  EXPECT_GT(nav->preferredContentSize().height, 0);
  screen_->stylusButton()->performAction();
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverNone);
}

TEST_F(DesktopToolbarTest, TheEraserToggleToastsExceptFromTheEraser) {
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppDesktopNotification, NSAny(), [this](const NSNotification& n) { toasts_.push_back(n.object()["message"].string()); });
  auto center = NSNotificationCenter::defaultCenter();
  auto canvas = screen_->sketchView();
  canvas->setTool(SketchView::kToolPen);
  center->postNotificationName(IMAppToggleEraserNotification);
  EXPECT_EQ(canvas->tool(), SketchView::kToolEraser);
  // From the eraser: back to the tool before the last stroke's, quietly.
  const int64_t previous = canvas->prevTool();
  canvas->setPrevToolBlend(17);
  center->postNotificationName(IMAppToggleEraserNotification);
  EXPECT_EQ(canvas->tool(), previous);
  EXPECT_EQ(canvas->toolBlend(), 17);
  center->postNotificationName(IMAppTogglePrevToolNotification);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_EQ(toasts_, (std::vector<std::string>{"Toggle Eraser", "Toggle Previous Tool"}));
}

TEST_F(DesktopToolbarTest, ColourRequestsReachTheCanvasAndThePreview) {
  profile(true, "15.0", 1024, 768);
  screen_->updateToolbar();
  auto center = NSNotificationCenter::defaultCenter();
  center->postNotificationName(IMColorChangeNotification, NSAny::object(UIColor::colorWithRed(0, 0.5, 1, 1)));
  CGFloat r = 0, g = 0, b = 0, a = 0;
  screen_->sketchView()->brushColor()->getRed(&r, &g, &b, &a);
  EXPECT_NEAR(b, 1, 1e-3);
  screen_->colorPreview()->color()->getRed(&r, &g, &b, &a);
  EXPECT_NEAR(g, 0.5, 1e-3);
  // The colour button's panel, closed again by a sampling request.
  screen_->colorPreviewWasTapped(screen_->colorPreview());
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverColor);
  EXPECT_EQ(screen_->popoverVc()->preferredContentSize().height, 464);
  center->postNotificationName(IMColorSampleNotification);
  EXPECT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverNone);
  // Asked for by a request with a view: anchored there, any arrow.
  auto spot = UIView::make(CGRectMake(500, 300, 40, 40));
  screen_->view()->addSubview(spot);
  for (const char* request : {IMAppToggleColorPanelNotification, IMAppToggleLayerPanelNotification}) {
    SCOPED_TRACE(request);
    center->postNotificationName(request, NSAny::object(spot));
    ASSERT_TRUE(screen_->popoverVc());
    auto popover = screen_->popoverVc()->popoverPresentationController();
    EXPECT_EQ(popover->sourceView(), spot);
    EXPECT_EQ(popover->permittedArrowDirections(), unsigned(UIPopoverArrowDirectionAny));
    center->postNotificationName(request, NSAny::object(spot));  // and closed by a second one
    EXPECT_FALSE(screen_->popoverVc());
  }
}

// A dialog shown over a blur: its close button fades the blur out over
// 0.25 s, then removes it, and closes the dialog.
TEST_F(DesktopToolbarTest, TheCloseButtonFadesTheDialogsBlurAway) {
  auto blur = UIView::make(screen_->view()->bounds());
  screen_->view()->addSubview(blur);
  screen_->setBlurView(blur);
  auto dialog = std::make_shared<UIViewController>();
  dialog->setModalPresentationStyle(UIModalPresentationFullScreen);
  screen_->presentViewController(dialog, false);
  ASSERT_EQ(screen_->presentedViewController(), dialog);
  screen_->actionsDone();
  EXPECT_FALSE(screen_->blurView());
  im_run_loop_run_for(0.1);
  EXPECT_EQ(blur->superview(), screen_->view());
  EXPECT_LT(blur->alpha(), 1);
  im_run_loop_run_for(0.5);
  EXPECT_FALSE(blur->superview());
  EXPECT_FALSE(screen_->presentedViewController());
  screen_->actionsDone();  // nothing left to close
}

}  // namespace
}  // namespace desktop_toolbar_test
