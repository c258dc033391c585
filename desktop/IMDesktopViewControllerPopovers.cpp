// The panels the drawing screen opens over its toolbar. One pair of
// operations presents and closes them and remembers which kind is open, so
// a second tap on a button closes its panel and a tap on another swaps.
// Narrow screens show the same panels full screen with a close button;
// those are not popovers, so their buttons simply open them again.
#include <memory>

#include "canvas/SketchView.h"
#include "colorlayers/ColorPanelViewController.h"
#include "colorlayers/IMLayerController.h"
#include "desktop/IMDesktopViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIImage.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMNavigationAnimator.h"
#include "panels/IMNavigationController.h"
#include "panels/IMStyle.h"
#include "desktop/IMDesktopScreenHost.h"
#include "desktop/IMDesktopNotifications.h"
#include "platform/foundation/ns_user_defaults.h"
#include "toolsettings/BrushSettingsPanel.h"
#include "toolsettings/IMToolsViewController.h"
#include "util/image.h"

namespace {

using PopoverNames = std::pair<int, const char*>;

// The stroke panel's value names, searched in this order.
const std::vector<PopoverNames>& strokeNames(const std::string& key) {
  static const std::vector<PopoverNames> mirror{{0, "none"}, {1, "horz"}, {2, "vert"}, {3, "both"}};
  static const std::vector<PopoverNames> shape{{0, "freehand"}, {1, "line"}, {2, "circle"}, {3, "square"}, {4, "triangle"}};
  // The numbers have gaps, jumping from 3 to 16, so a value cannot serve as an index and both
  // lookups search the pairs.
  static const std::vector<PopoverNames> blend{{2, "screen"}, {1, "multiply"}, {0, "over"},
                                               {3, "overlay"}, {16, "erase"}, {17, "on"}};
  // An unknown key gets this empty list, which makes the lookups answer "" and -1 instead of
  // failing.
  static const std::vector<PopoverNames> none;
  if (key == "mirror") return mirror;
  if (key == "shape") return shape;
  if (key == "blend") return blend;
  return none;
}

// Mirror modes 1 and 2 trade places while the canvas lies on its side.
int exchangedMirror(int mode, int orientation) {
  // The exchange is its own inverse, so one function serves for showing the mode and for storing
  // the choice. With the axes swapped 1 becomes 2 and 2 becomes 1, while 0 (none) and 3 (both)
  // stay as they are.
  if (!orientation_swaps_axes(orientation)) return mode;
  return mode == 1 ? 2 : mode == 2 ? 1 : mode;
}

std::shared_ptr<UINavigationController> styledNavigation(const std::shared_ptr<UIViewController>& root) {
  auto nav = UINavigationController::make(root);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  return nav;
}

// Made on first use and then shared by the layers and tool settings panels. The static pointer
// keeps it alive however long a navigation controller uses it as its delegate.
std::shared_ptr<IMNavigationAnimator>& navAnimator() {
  static std::shared_ptr<IMNavigationAnimator> animator;
  if (!animator) animator = std::make_shared<IMNavigationAnimator>();
  return animator;
}

}  // namespace

// Returns an empty string for an unknown key or value: "blend" with 16 gives "erase", "blend" with
// 4 gives "".
std::string IMDesktopViewController::strokeValueName(const std::string& key, int value) {
  for (const auto& [v, name] : strokeNames(key))
    if (v == value) return name;
  return "";
}

// The reverse of strokeValueName(). -1 means not found, and callers must deal with it before using
// the number as a mode.
int IMDesktopViewController::strokeValueForName(const std::string& key, const std::string& name) {
  for (const auto& [v, n] : strokeNames(key))
    if (name == n) return v;
  return -1;
}

// Closes the open panel and returns its kind. Button handlers compare that with their own kind: if
// equal, the tap meant close and they stop; otherwise they go on to open theirs. A colour pick is
// cancelled even when no panel is open.
int IMDesktopViewController::popoverKill() {
  if (sketchView_) sketchView_->colorPickCancel();
  int kind = popoverKind_;
  popoverKind_ = kPopoverNone;
  if (popoverVc_) {
    // The local pointer keeps the panel alive while the member is cleared, so the screen already
    // counts as having no popover when the dismissal runs.
    auto presented = popoverVc_;
    popoverVc_.reset();
    // Not animated, because the caller may present another panel straight afterwards.
    if (auto presenter = presented->presentingViewController()) presenter->dismissViewControllerAnimated(false);
    return kind;
  }
  if (popover_) {
    if (popover_->isPopoverVisible()) {
      popover_->dismissPopoverAnimated(false);
    } else {
      // A popover that has already left the screen does not count as open, so the tap that led
      // here opens the panel instead of being taken for a close.
      kind = kPopoverNone;
    }
    popover_.reset();
    return kind;
  }
  // A kind without a controller ends here. That is the case for full screen panels:
  // layersIconTapped() sets the kind, but presentFullScreen() stores no controller, so the next
  // tap opens the panel again.
  return kPopoverNone;
}

void IMDesktopViewController::popoverPresent(const std::shared_ptr<UIViewController>& controller) {
  // Remembered so that popoverKill() can find the panel and dismiss it. A popover presented by
  // another route would not be closed by a second tap.
  popoverVc_ = controller;
  controller->setModalPresentationStyle(UIModalPresentationPopover);
  if (auto popover = controller->popoverPresentationController()) {
    // As delegate the screen hears when the user dismisses the popover, and it decides how the
    // popover adapts to small sizes.
    popover->setDelegate(std::static_pointer_cast<UIPopoverPresentationControllerDelegate>(self()));
    IMStyle::stylePopoverController(*popover);
  }
  presentViewController(controller, true);
}

void IMDesktopViewController::presentAt(const std::shared_ptr<UIViewController>& panel, int kind,
                                        const std::shared_ptr<UIBarButtonItem>& anchor) {
  popoverKind_ = kind;
  // The style has to be set first, because a controller has a popover presentation controller only
  // while its style is popover.
  panel->setModalPresentationStyle(UIModalPresentationPopover);
  if (auto popover = panel->popoverPresentationController()) {
    popover->setBarButtonItem(anchor);
    popover->setPermittedArrowDirections(arrowDirection());
    // Taps on the toolbar pass through while the panel is open. Otherwise the first tap would
    // merely dismiss the popover, and a button could not close its own panel or swap it for
    // another.
    if (toolBar_) popover->setPassthroughViews({toolBar_});
  }
  popoverPresent(panel);
}

void IMDesktopViewController::presentAtView(const std::shared_ptr<UIViewController>& panel, int kind,
                                            const std::shared_ptr<UIView>& anchor) {
  popoverKind_ = kind;
  panel->setModalPresentationStyle(UIModalPresentationPopover);
  if (auto popover = panel->popoverPresentationController()) {
    popover->setSourceView(anchor);
    // The rectangle is in the anchor's own coordinates, so its bounds make the arrow point at the
    // whole view.
    popover->setSourceRect(anchor->bounds());
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionAny);
    if (toolBar_) popover->setPassthroughViews({toolBar_});
  }
  popoverPresent(panel);
}

// The panel is not stored in popoverVc_, so popoverKill() does not close it. The close button
// calls the given member function, which has to dismiss the panel.
void IMDesktopViewController::presentFullScreen(const std::shared_ptr<UIViewController>& panel, bool closeOnRight,
                                                void (IMDesktopViewController::*close)(), bool animated) {
  auto content = panel;
  // A navigation bar shows the items of the controller inside it, so the button goes on the first
  // page and not on the navigation controller. A plain panel, or an empty navigation controller,
  // is used directly.
  if (auto nav = std::dynamic_pointer_cast<UINavigationController>(panel))
    if (!nav->viewControllers().empty()) content = nav->viewControllers().front();
  content->view()->setBackgroundColor(IMStyle::color("$body-bg"));
  std::weak_ptr<IMDesktopViewController> weak = self();
  auto button = UIBarButtonItem::itemWithImage(UIImage::imageNamed("icons_layer_close"), UIBarButtonItemStylePlain,
                                               [weak, close](UIBarButtonItem&) {
                                                 if (auto screen = weak.lock()) ((*screen).*close)();
                                               });
  if (closeOnRight) {
    content->navigationItem().setRightBarButtonItem(button);
  } else {
    content->navigationItem().setLeftBarButtonItem(button);
  }
  panel->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
  panel->setModalPresentationStyle(UIModalPresentationFullScreen);
  presentViewController(panel, animated);
}

UIModalPresentationStyle IMDesktopViewController::adaptivePresentationStyleForPresentationController(
    UIPresentationController&) {
  // None keeps a popover a popover in compact widths, where UIKit would otherwise turn it into a
  // full screen sheet. The screen makes that choice itself from the view's size.
  return UIModalPresentationNone;
}

void IMDesktopViewController::prepareForPopoverPresentation(UIPopoverPresentationController& popover) {
  // Called just before the popover appears, so this replaces the arrow direction set when the
  // panel was prepared.
  popover.setPermittedArrowDirections(UIPopoverArrowDirectionAny);
}

void IMDesktopViewController::popoverPresentationControllerDidDismissPopover(UIPopoverPresentationController&) {
  // Reached when the user dismisses the popover, for example by tapping outside it. Without this
  // reset popoverKill() would still report the old kind, and the next tap on the button would open
  // nothing.
  popoverKind_ = kPopoverNone;
  popoverVc_.reset();
}

void IMDesktopViewController::layersIconTapped(const NSNotification* note) {
  ensureSketchView();
  if (popoverKill() == kPopoverLayers) return;
  auto panel = IMLayerController::make();
  panel->setSketch(sketchView_);
  auto nav = styledNavigation(panel);
  nav->setDelegate(navAnimator());
  popoverKind_ = kPopoverLayers;
  // The popover is 340 wide, so a view of 339 gets the full screen form and one of 340 the
  // popover.
  if (view()->bounds().size.width < 340) {
    presentFullScreen(nav, false, &IMDesktopViewController::onMainMenuClose, true);
    return;
  }
  panel->setPreferredContentSize(CGSizeMake(340, 480));
  nav->setPreferredContentSize(CGSizeMake(340, 480));
  // The sender may pass the view to point at as the notification's object. A null notification, or
  // an object that is not a view, falls back to the layers button.
  auto anchorView = note ? note->object().objectAs<UIView>() : nullptr;
  if (!anchorView) return presentAt(nav, kPopoverLayers, layersButton_);
  presentAtView(nav, kPopoverLayers, anchorView);
}

void IMDesktopViewController::colorPanelRequested(const NSNotification& note) {
  auto anchorView = note.object().objectAs<UIView>();
  if (popoverKill() == kPopoverColor) return;
  openColorPanel(anchorView);
}

void IMDesktopViewController::colorPreviewWasTapped(const std::shared_ptr<ColorPreview>& /*preview*/) {
  if (popoverKill() == kPopoverColor) return;
  openColorPanel(nullptr);
}

void IMDesktopViewController::openColorPanel(const std::shared_ptr<UIView>& anchorView) {
  ensureSketchView();
  auto panel = ColorPanelViewController::make();
  panel->setColor(sketchView_->brushColor());
  panel->setTitle(NSLocalizedString("Color Wheel", ""));
  // The choice goes out as a notification, which comes back to this screen through
  // onColorChange(). Alpha is forced to 1, so a colour of 0.2, 0.4, 0.6 at alpha 0.5 is sent fully
  // opaque.
  panel->setColorChangeBlock([](std::shared_ptr<UIColor> color) {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    color->getRed(&r, &g, &b, &a);
    auto opaque = UIColor::colorWithRed(r, g, b, 1);
    NSNotificationCenter::defaultCenter()->postNotificationName(IMColorChangeNotification, NSAny::object(opaque));
  });
  const bool wide = view()->bounds().size.width > 320;
  std::weak_ptr<IMDesktopViewController> weak = self();
  // The panel stores the sample block, so a strong pointer to the panel inside it would be a cycle
  // that keeps the panel alive.
  std::weak_ptr<ColorPanelViewController> weakPanel = panel;
  panel->setColorSampleBlock([weak, weakPanel, wide] {
    if (wide) return NSNotificationCenter::defaultCenter()->postNotificationName(IMColorSampleNotification);
    // In the narrow form the panel covers the canvas, so it has to go before the user can pick a
    // colour there.
    if (auto shown = weakPanel.lock()) shown->dismissViewControllerAnimated(true);
    if (auto screen = weak.lock(); screen && screen->sketchView_) screen->sketchView_->switchToColorPickingMode();
  });
  auto nav = styledNavigation(panel);
  if (!wide) return presentFullScreen(nav, false, &IMDesktopViewController::actionsDone, true);
  nav->setPreferredContentSize(CGSizeMake(320, 464));
  if (!anchorView) return presentAt(nav, kPopoverColor, colorButton_);
  presentAtView(nav, kPopoverColor, anchorView);
}

void IMDesktopViewController::handleStrokeButtonTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  ensureSketchView();
  if (popoverKill() == kPopoverStroke) return;
  const int orientation = sketchView_->currentOrientation();
  NSAny scope = NSAny::dictionary();
  // The panel names the mirror as the user sees it. On a canvas lying on its side, stored mode 1
  // is shown as "vert" instead of "horz".
  const std::pair<const char*, int> values[] = {{"mirror", exchangedMirror(sketchView_->mirrorMode(), orientation)},
                                                {"shape", sketchView_->shapeMode()},
                                                {"blend", sketchView_->toolBlend()}};
  for (const auto& [key, value] : values) {
    const std::string name = strokeValueName(key, value);
    // A value without a name is left out of the scope, so the panel gets no entry for that key.
    if (!name.empty()) scope.setObject(NSAny::string(name), key);
  }
  auto page = IMDeckController::initWithLayout("PanelStroke.json", scope, 0);
  page->view();
  auto deck = page->deck();
  deck->digest();
  page->setPreferredContentSize(deck->desiredSize());
  std::weak_ptr<IMDesktopViewController> weak = self();
  std::weak_ptr<IMDeck> weakDeck = deck;
  // The orientation is the one from when the panel opened, so the mirror is translated back the
  // same way it was shown. The deck is held weakly because it owns this block.
  deck->setChangeBlock([weak, weakDeck, orientation](const std::string& key) {
    auto screen = weak.lock();
    auto changed = weakDeck.lock();
    if (!screen || !changed || !screen->sketchView_) return;
    const NSAny name = changed->scope().objectForKey(key);
    // A value that is not a string is looked up as "", which matches no name and gives -1.
    const int value = strokeValueForName(key, name.isString() ? name.string() : "");
    auto center = NSNotificationCenter::defaultCenter();
    if (key == "shape") {
      // An unknown name falls back to 0, which is freehand here and no mirror in the branch below.
      center->postNotificationName(IMModeShapeChangedNotification, NSAny::integer(std::max(value, 0)));
    } else if (key == "mirror") {
      // Translated back to the stored mode: on a sideways canvas, choosing "vert" gives 2, which
      // is sent as 1.
      center->postNotificationName(IMModeMirrorChangedNotification,
                                   NSAny::integer(exchangedMirror(std::max(value, 0), orientation)));
    } else if (key == "blend" && value >= 0) {
      // An unknown blend is ignored instead of becoming 0, since 0 is a real choice, "over". The
      // blend is set on the canvas directly, while shape and mirror go out as notifications.
      screen->sketchView_->setToolBlend(value);
    }
  });
  presentAt(page, kPopoverStroke, sender);
}

void IMDesktopViewController::handleStylusButtonTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  if (popoverKill() == kPopoverStylus) return;
  auto& make = IMDesktopScreenHost::shared().stylusPanel;
  // The host supplies the panel. With no hook, or a null page, nothing opens, though any other
  // panel has been closed by then.
  auto page = make ? make() : nullptr;
  if (!page) return;
  popoverKind_ = kPopoverStylus;
  page->view();
  if (auto deck = page->deck()) {
    deck->digest();
    page->setPreferredContentSize(deck->desiredSize());
  }
  page->setTitle(NSLocalizedString("Stylus", ""));
  auto nav = IMNavigationController::make(page);
  nav->setPreferredContentSize(page->preferredContentSize());
  presentAt(nav, kPopoverStylus, sender);
}

void IMDesktopViewController::handleToolButtonTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  if (popoverKill() == kPopoverTools) return;
  ensureSketchView();
  auto tools = std::make_shared<IMToolsViewController>();
  tools->setSketchView(sketchView_);
  // The list reports choices back through toolSelected() and styleSelected().
  tools->setDelegate(std::static_pointer_cast<ToolsDelegate>(self()));
  tools->setTitle("Tools");
  auto nav = styledNavigation(tools);
  // At a height of 578 or less the list takes the full screen; from 579 it is a popover 534 high.
  if (view()->bounds().size.height <= 578)
    return presentFullScreen(nav, false, &IMDesktopViewController::brushStyleDone, true);
  nav->setPreferredContentSize(CGSizeMake(280, 534));
  presentAt(nav, kPopoverTools, sender);
}

void IMDesktopViewController::handleToolSettingsTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  ensureSketchView();
  if (popoverKill() == kPopoverToolSettings) return;
  popoverKind_ = kPopoverToolSettings;
  auto settings = sketchView_->getBrushSettings();
  if (!settings) return;
  auto panel = BrushSettingsPanel::initWithSettings(settings);
  const int64_t tool = sketchView_->tool();
  // These tools get a navigation bar and a fixed size. The others show the bare panel at a size of
  // its own.
  const bool wrapped = tool == 0 || tool == 2 || tool == 4 || tool == 6 || tool == 10 || tool == 11;
  if (!wrapped) {
    CGSize size = panel->view()->frame().size;
    // One nonzero side is enough for the initial size to replace the frame's size, so both of its
    // sides must then be meaningful.
    if (panel->initialSize().width != 0 || panel->initialSize().height != 0) size = panel->initialSize();
    panel->setPreferredContentSize(size);
    return presentAt(panel, kPopoverToolSettings, sender ? sender : settingsButton_);
  }
  auto nav = styledNavigation(panel);
  nav->setDelegate(navAnimator());
  if (view()->bounds().size.width <= 320)
    return presentFullScreen(nav, true, &IMDesktopViewController::actionsDone, sender != nullptr);
  nav->setPreferredContentSize(CGSizeMake(320, 546));
  presentAt(nav, kPopoverToolSettings, sender ? sender : settingsButton_);
}

void IMDesktopViewController::actionsDone() {
  // The member is cleared before the fade, so a second call does not start another one. The blocks
  // keep the blur view alive until it is removed, and the dismissal does not wait for the fade.
  if (auto blur = blurView_) {
    blurView_.reset();
    UIView::animateWithDuration(
        kBlurFadeSeconds, [blur] { blur->setAlpha(0); }, [blur](bool) { blur->removeFromSuperview(); });
  }
  dismissViewControllerAnimated(true);
}

void IMDesktopViewController::brushStyleDone() { dismissViewControllerAnimated(true); }
void IMDesktopViewController::onMainMenuClose() { dismissViewControllerAnimated(true); }
void IMDesktopViewController::onExperimentalDone() { dismissViewControllerAnimated(true); }

// With the setting off the list stays open for another choice. Otherwise popoverKill() closes the
// popover form and the dismissal below takes away the full screen one.
void IMDesktopViewController::toolSelected(long /*tool*/) {
  if (!NSUserDefaults::standardUserDefaults()->boolForKey("auto_close_tools")) return;
  popoverKill();
  dismissViewControllerAnimated(true);
}

// onToolChanged() comes last and refreshes the tool button for the new style, whether or not a
// popover was open.
void IMDesktopViewController::styleSelected() {
  if (popover_) popover_->dismissPopoverAnimated(true);
  popover_.reset();
  onToolChanged();
}
