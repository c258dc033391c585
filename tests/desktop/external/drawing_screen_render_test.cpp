// The whole drawing screen as a person sees it: the working area with a
// painted canvas and the toolbar (at the bottom on a phone, at the top on
// a tablet), then on the tablet the tool list opened by a finger tapping
// the tool button. The pictures are written to the tests' output folder
// as PNG files and PIL opens them and checks the toolbar band and the
// popover's place.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/AppDelegate.h"
#include "app/IMSettingsController.h"
#include "desktop/IMDesktop.h"
#include "desktop/IMDebugPen.h"
#include "desktop/IMDesktopViewController.h"
#include "desktop/IMHistoryPanel.h"
#include "desktop/IMDesktopNotifications.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/cg/cg_image.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLTexture.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/canvas/sketch_view_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Builds the screen itself rather than taking a ready one, because the device has to be chosen
// first. A test calls show(), drives the screen, saves pictures with write() and passes their
// paths to Python.
class DrawingScreenRenderTest : public SketchViewTest {
 protected:
  // The order matters: the popover is dismissed and its animation given time, then the canvas's
  // queued work is finished, and only then are the screen, the window and the shared application
  // released.
  void TearDown() override {
    if (screen_) {
      screen_->popoverKill();
      im_run_loop_run_for(0.5);
      if (screen_->sketchView()) screen_->sketchView()->flushQueue();
    }
    screen_.reset();
    window_.reset();
    UIApplication::setSharedApplication(nullptr);
    SketchViewTest::TearDown();
  }
  // A screen of that device and size, with a painted canvas.
  void show(bool pad, CGSize size) {
    // Starts from a real device profile and replaces its size. At a scale of 1 a point is a pixel,
    // so the Python scripts can use view coordinates directly in the pictures.
    ImDeviceProfile profile = pad ? im_device_pad_mini() : im_device_phone();
    profile.screenWidth = size.width;
    profile.screenHeight = size.height;
    profile.screenScale = 1;
    profile.systemVersion = "15.0";
    im_device_set_profile(profile);
    // show() can run twice in one test, first as a phone and then as a tablet. The shared desktop
    // is dropped so that the second screen does not inherit the first one's state, and this
    // happens after the new profile is set.
    IMDesktop::resetSharedDesktop();
    AppDelegate::registerDefaults();
    IMSettingsController::updateDerivedThemeColors();
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, size.width, size.height));
    window_->makeKeyAndVisible();
    screen_ = IMDesktopViewController::make();
    window_->setRootViewController(screen_);
    // Called by hand to bring the screen to its visible state, and the run loop is drained so that
    // queued setup is done before the canvas is painted.
    screen_->viewWillAppear(false);
    im_run_loop_drain();
    auto canvas = screen_->sketchView();
    const CGSize px = canvas->getCanvasSize();
    // A pale sheet on layer 0 and a blue block on layer 1 give the picture at least two canvas
    // colours, which the phone check of the middle band relies on.
    paint(*canvas->getLayer(0), CGRectMake(0, 0, px.width, px.height), 0xFFF4F1EA);
    paint(*canvas->getLayer(1), CGRectMake(px.width * 0.2, px.height * 0.3, px.width * 0.5, px.height * 0.2), 0xFF1F5FBF);
    canvas->setBrushColor(UIColor::colorWithRed(0.85, 0.2, 0.1, 1));
    screen_->syncUI();
    canvas->setNeedsDisplay();
    // Time for the canvas to present a frame; the copy below takes whatever was presented last.
    im_run_loop_run_for(0.2);
    window_->layoutIfNeeded();
    // The renderer draws layer contents: show the canvas's last frame there.
    if (auto texture = canvas->metalLayer()->lastPresentedTexture()) {
      // Copies the texture into a tightly packed buffer, four bytes a pixel, and gives it to the
      // view's layer as an image. It is a snapshot: strokes drawn after show() do not appear in
      // it. Without a presented frame the layer is left as it is.
      const size_t w = texture->width(), h = texture->height();
      std::vector<uint32_t> pixels(w * h);
      texture->getBytes(pixels.data(), w * 4, MTLRegionMake2D(0, 0, w, h), 0);
      canvas->layer()->setContents(cg_image_from_native(std::move(pixels), w, h, false));
    }
  }
  // Draws the whole window to a PNG. The path is returned even if writing failed, as the failure
  // is already recorded.
  std::string write(const std::string& name) {
    const std::string path = inkmoor_test::outputPath("drawing-screen-" + name + ".png");
    EXPECT_TRUE(UIViewWritePNG(window_, path));
    return path;
  }

  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<IMDesktopViewController> screen_;
};

TEST_F(DrawingScreenRenderTest, PhoneAndTabletAndTheToolListOpenedByATap) {
  show(false, CGSizeMake(390, 844));
  ASSERT_TRUE(screen_->toolBar());
  // On the phone the bar ends at the bottom edge, so its top is the screen height less the bar's
  // own.
  EXPECT_EQ(screen_->toolBar()->frame().origin.y, 844 - UIToolbar::kHeight);
  const std::string phone = write("phone");

  show(true, CGSizeMake(1024, 768));
  EXPECT_EQ(screen_->toolBar()->frame().origin.y, 0);
  const std::string pad = write("pad");
  // A finger taps the tool button.
  auto button = screen_->toolButton()->view();
  ASSERT_TRUE(button);
  // The middle of the button in window coordinates, which is what converting to a null view gives.
  // The touch injector works on the window, and the script needs the same x to know where to look
  // for the popover.
  const CGPoint at = button->convertPointToView(CGPointMake(button->bounds().size.width / 2,
                                                             button->bounds().size.height / 2), nullptr);
  UITouchInjector fingers(window_);
  // Down and up at the same point 0.05 seconds apart, short enough to count as a tap and not a
  // long press.
  fingers.down(1, at, 1.0);
  fingers.up(1, at, 1.05);
  im_run_loop_run_for(0.5);
  ASSERT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverTools);
  window_->layoutIfNeeded();
  const std::string tools = write("pad-tools");

  std::string out;
  // The paths and the x position travel as one string split at spaces, so the output path must not
  // contain any. The band check counts distinct colours, and a plain strip would have very few.
  // The popover check samples 50 rows by 20 columns, 1000 points, and wants more than 200 to
  // differ from the picture taken before the tap.
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
phone, pad, tools, x = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
def band(im, y0, y1):
    return len(set(im.crop((0, y0, im.size[0], y1)).getdata()))
p = Image.open(phone).convert("RGB"); assert p.size == (390, 844), p.size
# the bar's icons along the bottom, the painted canvas above it
assert band(p, 800, 844) > 4, band(p, 800, 844)
assert band(p, 200, 600) > 1
t = Image.open(pad).convert("RGB"); assert t.size == (1024, 768), t.size
assert band(t, 0, 44) > 4
l = Image.open(tools).convert("RGB")
# the tool list hangs below the tool button: the area there changed
diff = sum(1 for y in range(60, 560, 10) for xx in range(int(x) - 100, int(x) + 100, 10)
           if l.getpixel((xx, y)) != t.getpixel((xx, y)))
assert diff > 200, diff
print("ok")
)",
                                    phone + " " + pad + " " + tools + " " + std::to_string(at.x), &out),
            0)
      << out;
}

// The tablet with the stylus read-out held up by a long press, then with
// the brush's settings panel opened from its button: the read-out's
// figures sit centred on the screen, the panel hangs below its button.
TEST_F(DrawingScreenRenderTest, TheStylusReadOutAndTheToolSettings) {
  show(true, CGSizeMake(1024, 768));
  AppDelegate::installDrawingScreenHost();
  // The recognizer is never fed touches. Its state is set to began by hand and it is passed
  // straight to the screen's handler, which takes the place of a real long press.
  auto press = std::make_shared<UILongPressGestureRecognizer>(screen_->view(), [](UIGestureRecognizer&) {});
  press->setState(UIGestureRecognizerStateBegan);
  screen_->onShowDebugStylus(*press);
  im_run_loop_run_for(0.1);
  window_->layoutIfNeeded();
  // Saved between the two handler calls, while the read-out is up.
  const std::string readout = write("pad-readout");
  screen_->onShowDebugStylus(*press);
  // The tool is chosen before the settings button is tapped, since the panel that opens belongs to
  // the current tool.
  screen_->sketchView()->setTool(0);
  screen_->handleToolSettingsTapped(screen_->settingsButton());
  im_run_loop_run_for(0.5);
  ASSERT_EQ(screen_->popoverKind(), IMDesktopViewController::kPopoverToolSettings);
  window_->layoutIfNeeded();
  auto button = screen_->settingsButton()->view();
  ASSERT_TRUE(button);
  // Only the x of this point is used: the script looks for the panel around the middle of the
  // button.
  const CGPoint at = button->convertPointToView(CGPointMake(button->bounds().size.width / 2, 0), nullptr);
  const std::string settings = write("pad-settings");
  std::string out;
  // The box at the centre must hold more than 6 colours, as text does, while a strip 40 to 45
  // pixels above the centre, just outside the panel's half height of 37, may hold at most 3. That
  // pins the panel's place as well as its presence. The settings check samples 44 by 30 points,
  // 1320 in all, and wants over 1000 changed.
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
r = Image.open(sys.argv[1]).convert("RGB"); s = Image.open(sys.argv[2]).convert("RGB"); x = float(sys.argv[3])
assert r.size == s.size == (1024, 768), (r.size, s.size)
# the read-out: a 160 x 75 panel centred on the screen, with text in it
box = r.crop((512 - 80, 384 - 37, 512 + 80, 384 + 37))
assert len(set(box.getdata())) > 6, len(set(box.getdata()))
edge = r.crop((512 - 90, 384 - 45, 512 + 90, 384 - 40))
assert len(set(edge.getdata())) <= 3, len(set(edge.getdata()))
# the 320 point wide panel below its button covers what was there
changed = sum(1 for yy in range(100, 540, 10) for xx in range(int(x) - 150, int(x) + 150, 10)
              if s.getpixel((xx, yy)) != r.getpixel((xx, yy)))
assert changed > 1000, changed
print("ok")
)",
                                    readout + " " + settings + " " + std::to_string(at.x), &out),
            0)
      << out;
}

// The tablet with a selection's ants over the canvas, the history panel
// dragged to the right edge (where it docks) and the debug pen showing a
// mip chain of a round soft dab.
TEST_F(DrawingScreenRenderTest, TheAntsTheHistoryAtTheRightEdgeAndTheDebugPen) {
  show(true, CGSizeMake(1024, 768));
  auto canvas = screen_->sketchView();
  // Three strokes give the history panel rows to draw, and undoing one leaves the list with both
  // done and undone steps.
  for (int i = 0; i < 3; ++i) canvas->undoStore(CGRectMake(10 * i, 10, 40, 40), "Stroke " + std::to_string(i + 1));
  canvas->undo(NSAny());
  canvas->setTool(7);
  // Traces a rectangle from (60, 120) to (300, 400) in canvas coordinates by its four corners. Its
  // top edge is the line the script searches for dashes, so these numbers return in the mapping
  // below.
  canvas->selectBegan(CGPointMake(60, 120));
  for (CGPoint p : {CGPointMake(300, 120), CGPointMake(300, 400), CGPointMake(60, 400)}) canvas->selectMoved(p);
  canvas->selectEnded(1);
  canvas->updateOverlay();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppHistoryShowNotification);
  std::shared_ptr<IMHistoryPanel> history;
  // The screen is searched for the panel by type, since the notification that opened it returns
  // nothing.
  for (const auto& sub : screen_->view()->subviews())
    if (auto panel = std::dynamic_pointer_cast<IMHistoryPanel>(sub)) history = panel;
  ASSERT_TRUE(history);
  UITouchInjector fingers(window_);
  const CGPoint from = CGPointMake(30, 66);  // on the panel's bar
  fingers.down(1, from, 1.0);
  // Four moves of 186 points, 10 ms apart, take the finger from x = 30 to x = 774. The panel must
  // then start at 1024 - 260 = 764, so that it ends exactly at the screen's edge.
  for (int i = 1; i <= 4; ++i) fingers.move(1, CGPointMake(from.x + 744 * i / 4.0, from.y), 1.0 + 0.01 * i);
  fingers.up(1, CGPointMake(from.x + 744, from.y), 1.05);
  im_run_loop_run_for(0.3);
  EXPECT_EQ(history->dockPosition(), 6);
  EXPECT_EQ(history->frame().origin.x, 1024 - 260);
  auto press = std::make_shared<UILongPressGestureRecognizer>(screen_->view(), [](UIGestureRecognizer&) {});
  press->setState(UIGestureRecognizerStateBegan);
  screen_->onShowDebugPenPanel(*press);
  auto pen = IMDebugPen::shared();
  ASSERT_TRUE(pen);
  std::vector<std::vector<uint8_t>> levels;
  // Sides 64, 32, 16, 8, 4, 2 and 1 make seven levels; halving 1 gives 0 and ends the loop.
  for (int side = 64; side >= 1; side /= 2) {
    levels.emplace_back(size_t(side * side));
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        // Measures from pixel centres, scaled so that each level spans -0.5 to 0.5 and shows the
        // same dab. The value falls from 255 in the middle to 0 at a distance of 0.5. At side 64 a
        // pixel next to the centre gets 249, and the single pixel of the last level gets 255.
        // Corners lie beyond 0.5, so max() stops them going negative before the conversion to a
        // byte.
        const double dx = (x + 0.5) / side - 0.5, dy = (y + 0.5) / side - 0.5;
        levels.back()[size_t(y * side + x)] = uint8_t(255 * std::max(0.0, 1 - 2 * std::sqrt(dx * dx + dy * dy)));
      }
  }
  // The width and height are those of level 0; the count must match the levels built above.
  pen->setBytes(levels, int(levels.size()), 64, 64);
  im_run_loop_run_for(0.1);
  window_->layoutIfNeeded();
  // Read after layout, when the canvas has its final place on the screen. It turns the ends of the
  // selection's top edge into the pixel positions that the script needs.
  const CGAffineTransform toScreen = canvas->overlayMapping();
  const CGPoint corner = CGPointApplyAffineTransform(CGPointMake(60, 120), toScreen);
  const CGPoint across = CGPointApplyAffineTransform(CGPointMake(300, 120), toScreen);
  const std::string panels = write("pad-panels");
  std::string out;
  // Three neighbouring rows are tried and the one with the most pure black and white is kept,
  // because rounding can put the line one pixel off. Each colour must fill over a third of it,
  // with 8 pixels left out at both ends to avoid the corners. The debug pen shows coverage
  // inverted: the zero at the dab's rim comes out white and the full value in its middle dark.
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB"); x0, y, x1 = (round(float(v)) for v in sys.argv[2:5])
assert im.size == (1024, 768), im.size
# the ants: the selection's top edge (an aliased line on the row above or
# below its edge) is pure black and pure white dashes
rows = [[im.getpixel((x, yy)) for x in range(x0 + 8, x1 - 8)] for yy in (y - 1, y, y + 1)]
row = max(rows, key=lambda r: sum(p in ((0, 0, 0), (255, 255, 255)) for p in r))
black = sum(1 for p in row if p == (0, 0, 0)); white = sum(1 for p in row if p == (255, 255, 255))
assert black > len(row) / 3 and white > len(row) / 3, (black, white, len(row))
# the history panel at the right edge: its bar and rows differ from the canvas beside it
panel = im.crop((1024 - 260, 44, 1024, 270))
assert len(set(panel.getdata())) > 6, len(set(panel.getdata()))
# the debug pen centred: level 0 is white at its rim and dark in its middle
left, top = 512 - 160 + 5, 384 - 240 + 5
rim, middle = im.getpixel((left + 2, top + 2)), im.getpixel((left + 128, top + 128))
assert rim[0] > 200 and middle[0] < 40 and middle[0] == middle[1] == middle[2], (rim, middle)
print("ok")
)",
                                    panels + " " + std::to_string(corner.x) + " " + std::to_string(corner.y) + " " +
                                        std::to_string(across.x),
                                    &out),
            0)
      << out;
}

}  // namespace
