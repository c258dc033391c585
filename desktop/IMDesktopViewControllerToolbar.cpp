// The drawing screen's toolbar: four layouts (phone, tablet before system
// 15, tablet from 15 narrow and wide), rebuilt only when the key window's
// width or the stylus's presence changed, and the icons of the tool and
// shape buttons. The shape icon carries the mirror overlay, with the two
// mirror axes swapped while the canvas is turned on its side.
#include <memory>
#include <vector>

#include "canvas/SketchStylus.h"
#include "canvas/SketchView.h"
#include "desktop/IMDesktopNotifications.h"
#include "desktop/IMDesktopScreenHost.h"
#include "desktop/IMDesktopViewController.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIWindow.h"
#include "util/image.h"

namespace {

using Item = std::shared_ptr<UIBarButtonItem>;

bool toolbarOnTablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

Item flexible() { return UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemFlexibleSpace, nullptr); }

Item fixed(CGFloat width) {
  auto item = UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  item->setWidth(width);
  return item;
}

// Gives 0 when there is no application or key window, which updateToolbar treats as a very narrow
// width.
double keyWindowWidth() {
  auto app = UIApplication::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  return window ? window->bounds().size.width : 0;
}

const char* shapeImageName(int32_t shape) {
  switch (shape) {
    case 1: return "shape_line.png";
    case 2: return "shape_circle.png";
    case 3: return "shape_square.png";
    case 4: return "shape_triangle.png";
    default: return "shape_freehand.png";
  }
}

// Mirror mode 1 is horizontal, 2 vertical and 3 both. Mode 0 gives index -1 and so null, meaning
// no overlay. Swapping exchanges modes 1 and 2, so mode 1 on a turned canvas gives index 1,
// "mirror_vert.png"; mode 3 looks the same either way.
const char* mirrorOverlayName(int32_t mirror, bool swapped) {
  int index = mirror - 1;
  if (swapped && mirror == 1) index = 1;
  if (swapped && mirror == 2) index = 0;
  switch (index) {
    case 0: return "mirror_horz.png";
    case 1: return "mirror_vert.png";
    case 2: return "mirror_both.png";
    default: return nullptr;
  }
}

}  // namespace

bool IMDesktopViewController::toolbarAtTop() const { return toolbarOnTablet(); }

unsigned IMDesktopViewController::arrowDirection() const {
  return toolbarOnTablet() ? UIPopoverArrowDirectionUp : UIPopoverArrowDirectionDown;
}

// The button's action holds the screen weakly, since the screen owns its buttons and a strong
// capture would form a cycle. A tap after the screen is gone does nothing.
std::shared_ptr<UIBarButtonItem> IMDesktopViewController::barButton(
    const char* image, std::function<void(IMDesktopViewController&, const Item&)> action) {
  std::weak_ptr<IMDesktopViewController> weak = self();
  return UIBarButtonItem::itemWithImage(UIImage::imageNamed(image), UIBarButtonItemStylePlain,
                                        [weak, action](UIBarButtonItem& sender) {
                                          if (auto screen = weak.lock()) action(*screen, sender.shared_from_this());
                                        });
}

void IMDesktopViewController::handleXformButtonTapped() { onTransform(nullptr); }
void IMDesktopViewController::handleFilterButtonTapped() { mainMenuLayerFilter(); }

void IMDesktopViewController::updateToolbar() {
  if (!toolBar_) return;
  const double width = keyWindowWidth();
  // Below 480 points the stylus counts as absent, so its coming or going there doesn't cause a
  // rebuild.
  const bool stylus = width >= 480 && sketch_stylus().stylusAvailable();
  // The first-run flag is needed because the stored width and stylus values mean nothing before
  // the first build, yet could happen to equal the current ones.
  if (toolbarInitialized_ && toolbarWidth_ == width && toolbarStylus_ == stylus) return;
  toolbarInitialized_ = true;
  toolbarWidth_ = width;
  toolbarStylus_ = stylus;
  // Every button below is a new object without recognizers, so the long presses have to be bound
  // again by updateToolbarLongPresses().
  toolbarLongPressBound_ = false;
  toolBar_->setItems({});

  colorPreview_ = std::make_shared<ColorPreview>(CGRectMake(0, 0, 33, 33));
  // The new preview has no knowledge of the current brush colour, so it is copied from the canvas
  // when there is one.
  if (sketchView_) colorPreview_->setColor(sketchView_->brushColor());
  colorPreview_->setDelegate(std::static_pointer_cast<ColorPreviewDelegate>(self()));
  colorButton_ = UIBarButtonItem::itemWithCustomView(colorPreview_);

  using Self = IMDesktopViewController;
  layersButton_ = barButton("icons_menu_layers.png", [](Self& s, const Item&) { s.layersIconTapped(nullptr); });
  undoButton_ = barButton("icons_menu_undo.png", [](Self& s, const Item&) { s.undoButtonTapped(); });
  redoButton_ = barButton("icons_menu_redo.png", [](Self& s, const Item&) { s.redoButtonTapped(); });
  toolButton_ = barButton("icons_menu_brush.png", &Self::handleToolButtonTapped);
  settingsButton_ = barButton("icons_menu_settings.png", &Self::handleToolSettingsTapped);
  shapeButton_ = barButton("shape_freehand.png", &Self::handleStrokeButtonTapped);
  actionsButton_ = barButton("icons_menu_burger.png", [](Self& s, const Item& b) { s.handleMenuTapped(b); });
  // Made for every layout, though just the wider tablet layouts place it on the bar.
  stylusButton_ = barButton("icons_menu_stylus.png", &Self::handleStylusButtonTapped);
  // The stylus keeps showing its state on the button that is on the bar.
  if (auto& follow = IMDesktopScreenHost::shared().stylusBarButton) follow(stylusButton_);
  const Item transform = barButton("icons_menu_transform.png", [](Self& s, const Item&) { s.handleXformButtonTapped(); });
  const Item filter = barButton("icons_menu_filter.png", [](Self& s, const Item&) { s.handleFilterButtonTapped(); });

  std::vector<Item> items;
  const double version = UIDevice::currentDevice()->systemVersionValue();
  // The narrow tablet bar drops undo, redo, transform, filter and the stylus button. The undo and
  // redo members still exist, just off the bar, so their item pointers are not null.
  if (toolbarOnTablet() && version >= 15 && width <= 480) {
    items = {layersButton_, flexible(), toolButton_, fixed(14), settingsButton_, flexible(), flexible(),
             colorButton_, fixed(14), shapeButton_, flexible(), actionsButton_};
  } else if (toolbarOnTablet() && version >= 15) {
    // Spacing grows in one step at 760 points: a width of 700 gives a = 14 and b = 44, a width of
    // 1024 gives a = 24 and b = 72. The gap after the filter's flexible space is then 58 or 68.
    const CGFloat a = width < 760 ? 14 : 24, b = width < 760 ? 44 : 72;
    // Without a stylus a fixed space of 44 takes its button's place, so the neighbouring items
    // keep roughly the same positions.
    items = {layersButton_, fixed(a), undoButton_, fixed(14), redoButton_, flexible(), toolButton_, fixed(14),
             settingsButton_, fixed(14), colorButton_, fixed(b), shapeButton_, fixed(14), transform, fixed(14),
             filter, flexible(), fixed(a + 44), stylus ? stylusButton_ : fixed(44), fixed(14), actionsButton_};
  } else if (toolbarOnTablet()) {
    items = {layersButton_, fixed(24), undoButton_, fixed(14), redoButton_, flexible(), toolButton_, fixed(12),
             settingsButton_, fixed(21), shapeButton_, fixed(12), colorButton_};
    // Transform and filter need more than 480 points while the stylus needs at least 480, so at
    // exactly 480 the stylus button can appear without them.
    if (width > 480) items.insert(items.end(), {fixed(44), transform, fixed(12), filter});
    items.push_back(flexible());
    if (stylus) items.insert(items.end(), {stylusButton_, fixed(12)});
    items.push_back(actionsButton_);
  } else {
    // The phone bar has one layout at any width, with flexible gaps spreading its six buttons
    // evenly and no stylus button even when `stylus` is true.
    items = {layersButton_, flexible(), toolButton_, flexible(), settingsButton_, flexible(),
             colorButton_, flexible(), shapeButton_, flexible(), actionsButton_};
  }
  toolBar_->setItems(std::move(items));
  // Runs after the new buttons are in place, as they start with the stock brush and freehand icons
  // whatever the canvas is set to.
  syncUI();
}

void IMDesktopViewController::updateToolButton() {
  if (!toolButton_ || !sketchView_) return;
  toolButton_->setImage(UIImage::imageNamed(SketchView::brushIconName(sketchView_->tool())));
  auto view = toolButton_->view();
  // The item may have no view yet, in which case a later call adds the long press. A view that
  // already has a recognizer is left alone, since this method runs repeatedly and would otherwise
  // stack them up.
  if (!view || !view->gestureRecognizers().empty()) return;
  std::weak_ptr<IMDesktopViewController> weak = self();
  view->addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>(view, [weak](UIGestureRecognizer& g) {
    if (auto screen = weak.lock()) screen->onShowTools(g);
  }));
}

void IMDesktopViewController::updateShapeButton() {
  if (!shapeButton_ || !sketchView_) return;
  auto base = UIImage::imageNamed(shapeImageName(sketchView_->shapeMode()));
  const char* overlayName = mirrorOverlayName(sketchView_->mirrorMode(), orientation_swaps_axes(sketchView_->currentOrientation()));
  auto overlay = overlayName ? UIImage::imageNamed(overlayName) : nullptr;
  // With no mirror overlay the base image is used directly and no drawing context is opened. A
  // missing base image clears the button's image.
  if (!base || !overlay) {
    shapeButton_->setImage(base);
    return;
  }
  // The context is not opaque, so the icon's transparent parts survive, and it takes the base
  // image's scale to stay sharp. The overlay is drawn second, at its own size from the top left
  // corner; whatever reaches past the base is cut off.
  UIGraphicsBeginImageContextWithOptions(base->size(), false, base->scale());
  base->drawInRect(CGRectMake(0, 0, base->size().width, base->size().height));
  overlay->drawInRect(CGRectMake(0, 0, overlay->size().width, overlay->size().height));
  // The result has to be taken before the context is ended, because ending it discards the
  // drawing.
  shapeButton_->setImage(UIGraphicsGetImageFromCurrentImageContext());
  UIGraphicsEndImageContext();
}

// Returns whether the long presses are bound, so a caller can try again later if the bar has not
// yet given its items views. Once bound, further calls do nothing until updateToolbar() rebuilds
// the buttons and clears the flag.
bool IMDesktopViewController::updateToolbarLongPresses() {
  if (toolbarLongPressBound_) return true;
  using Handler = void (IMDesktopViewController::*)(UIGestureRecognizer&);
  const std::pair<Item, Handler> presses[] = {{undoButton_, &IMDesktopViewController::onShowHistory},
                                              {redoButton_, &IMDesktopViewController::onShowHistory},
                                              {toolButton_, &IMDesktopViewController::onShowTools},
                                              {colorButton_, &IMDesktopViewController::onShowColors}};
  std::weak_ptr<IMDesktopViewController> weak = self();
  for (const auto& [item, handler] : presses) {
    auto view = item ? item->view() : nullptr;
    // Buttons that the current layout leaves off the bar may have no view, such as undo and redo
    // on a phone; they are skipped.
    if (!view) continue;
    view->addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>(view, [weak, h = handler](UIGestureRecognizer& g) {
      if (auto screen = weak.lock()) ((*screen).*h)(g);
    }));
  }
  // The tool button decides, because it is on the bar in all four layouts. Waiting for undo and
  // redo could leave the phone bar unbound forever and add recognizers again at each call.
  toolbarLongPressBound_ = toolButton_ && toolButton_->view();
  return toolbarLongPressBound_;
}

// A long press reports further states as the finger moves and lifts. Reacting to the began state
// alone posts the notification once per press; the two handlers below follow the same rule.
void IMDesktopViewController::onShowHistory(UIGestureRecognizer& press) {
  if (press.state() == UIGestureRecognizerStateBegan)
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppHistoryShowNotification);
}

void IMDesktopViewController::onShowTools(UIGestureRecognizer& press) {
  if (press.state() == UIGestureRecognizerStateBegan)
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppToolsShowNotification);
}

void IMDesktopViewController::onShowColors(UIGestureRecognizer& press) {
  if (press.state() == UIGestureRecognizerStateBegan)
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppColorsShowNotification);
}

// Works as a toggle: a readout already among the subviews is removed, otherwise a new one is made.
// The existing one is found by its class name, so a renamed view class must be matched here.
void IMDesktopViewController::onShowDebugStylus(UIGestureRecognizer& press) {
  if (press.state() != UIGestureRecognizerStateBegan) return;
  for (const auto& sub : view()->subviews()) {
    if (sub->className() != "IMDebugStylusView") continue;
    sub->removeFromSuperview();
    return;
  }
  auto& make = IMDesktopScreenHost::shared().debugStylusView;
  auto readout = make ? make() : nullptr;
  // The host may have installed no factory, or the factory may return null; then nothing is shown.
  if (!readout) return;
  // Sizing comes before centring, because a size change afterwards could move the readout off the
  // middle.
  readout->sizeToFit();
  const CGRect bounds = view()->bounds();
  readout->setCenter(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)));
  view()->addSubview(readout);
}
