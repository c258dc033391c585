// The application's requests to the drawing screen, heard as notifications
// (one table, name to handler) so that toolbar buttons, keys, gestures and
// panels all reach the same handler. Requests that touch the canvas first
// make sure it exists.
#include <memory>
#include <utility>

#include "brushes/settings/BrushSettingsBase.h"
#include "brushes/tool_table.h"
#include "canvas/SketchStylus.h"
#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "canvas/tra_manager.h"
#include "colorlayers/ColorSwatchItem.h"
#include "desktop/IMDesktop.h"
#include "desktop/IMDesktopNotifications.h"
#include "desktop/IMDesktopScreenHost.h"
#include "desktop/IMDesktopView.h"
#include "desktop/IMDesktopViewController.h"
#include "panels/IMToast.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIToolbar.h"

namespace {

using Handler = void (*)(IMDesktopViewController&, const NSNotification&);

// Handler is a plain function pointer, so the lambdas in the table capture nothing. Whatever a row
// needs must arrive through the controller or the notification.
struct Observed {
  const char* name;
  Handler handler;
};

// What the screen hears. Rows for panels and commands that are not on the
// screen yet are added together with them.
const Observed kObserved[] = {
    {IMSketchColorSpaceNotification, [](IMDesktopViewController& c, const NSNotification&) { c.onColorSpaceChanged(); }},
    {IMAppDesktopNotification, [](IMDesktopViewController& c, const NSNotification& n) { c.onDesktopNotif(n); }},
    {IMAppTransformNotification, [](IMDesktopViewController& c, const NSNotification& n) { c.onTransform(&n); }},
    {IMAppHistoryChangedNotification, [](IMDesktopViewController& c, const NSNotification&) { c.onHistoryNotif(); }},
    {IMAppHistoryShowNotification, [](IMDesktopViewController& c, const NSNotification&) { c.onHistoryShow(); }},
    {IMAppActionRedoNotification, [](IMDesktopViewController& c, const NSNotification&) { c.onRedoNotif(); }},
    {IMAppActionUndoNotification, [](IMDesktopViewController& c, const NSNotification&) { c.onUndoNotif(); }},
    {IMToolChangeNotification, [](IMDesktopViewController& c, const NSNotification& n) { c.onToolChange(n); }},
    {IMBrushChangedNotification, [](IMDesktopViewController& c, const NSNotification&) { c.onToolChanged(); }},
    {IMAppToggleLayerPanelNotification,
     [](IMDesktopViewController& c, const NSNotification& n) { c.layersIconTapped(&n); }},
    {IMDebugLowMemoryNotification, [](IMDesktopViewController& c, const NSNotification&) { c.didReceiveMemoryWarning(); }},
    {IMSketchHiddenLayerNotification, [](IMDesktopViewController& c, const NSNotification&) { c.onSketchHiddenLayer(); }},
    {IMDesktopFullscreenChangeNotification,
     [](IMDesktopViewController& c, const NSNotification&) { c.desktopFullscreenChanged(); }},
    {IMAppToggleColorPanelNotification,
     [](IMDesktopViewController& c, const NSNotification& n) { c.colorPanelRequested(n); }},
    {IMAppToggleEraserNotification, [](IMDesktopViewController& c, const NSNotification&) { c.onToggleEraser(); }},
    {IMAppTogglePrevToolNotification,
     [](IMDesktopViewController& c, const NSNotification&) { c.onTogglePrevTool(true); }},
    {IMAppColorsShowNotification, [](IMDesktopViewController& c, const NSNotification&) { c.onColorSwatchPanelShow(); }},
    {IMAppToolsShowNotification, [](IMDesktopViewController& c, const NSNotification&) { c.onToolsPanelShow(); }},
    {IMModeColorSampleChangedNotification,
     [](IMDesktopViewController& c, const NSNotification& n) { c.onModeChange(n); }},
    {IMModeShapeChangedNotification, [](IMDesktopViewController& c, const NSNotification& n) { c.onModeChange(n); }},
    {IMModeMirrorChangedNotification, [](IMDesktopViewController& c, const NSNotification& n) { c.onModeChange(n); }},
    {IMColorChangeNotification, [](IMDesktopViewController& c, const NSNotification& n) { c.onColorChange(n); }},
    {IMColorSampleNotification, [](IMDesktopViewController& c, const NSNotification&) { c.onColorSample(); }},
    {NSUserDefaultsDidChangeNotification, [](IMDesktopViewController& c, const NSNotification&) { c.defaultsChangedAsync(); }},
    {IMBrushAddCustomNotification, [](IMDesktopViewController& c, const NSNotification& n) { c.onBrushAddCustom(n); }},
    {IMBrushImageFromSelectionNotification,
     [](IMDesktopViewController& c, const NSNotification& n) { c.onBrushImageFromSelection(n); }},
    {IMLayerFilterNotification, [](IMDesktopViewController& c, const NSNotification&) { c.mainMenuLayerFilter(); }},
    {IMLayerLoadImageNotification, [](IMDesktopViewController& c, const NSNotification&) { c.mainMenuPickImage(); }},
    {IMAppChatShowNotification, [](IMDesktopViewController& c, const NSNotification& n) { c.onChatShow(n); }},
};

}  // namespace

// Each block holds the screen weakly and locks it for the length of one call. A notification that
// arrives after the screen is gone does nothing, and the block does not keep the screen alive.
void IMDesktopViewController::addObserves() {
  auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<IMDesktopViewController> weak = self();
  for (const Observed& row : kObserved) {
    const Handler handler = row.handler;
    center->addObserver(self(), row.name, NSAny(), [weak, handler](const NSNotification& note) {
      if (auto screen = weak.lock()) handler(*screen, note);
    });
  }
}

// Defaults can be changed on any thread, and the notification arrives on the thread that posted
// it, so the work is queued to the main thread. It therefore runs after the posting code has moved
// on, and several quick changes queue several calls.
void IMDesktopViewController::defaultsChangedAsync() {
  std::weak_ptr<IMDesktopViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto screen = weak.lock()) screen->defaultsChanged();
  });
}

void IMDesktopViewController::defaultsChanged() {
  // A direct call from another thread is dropped, not deferred. Callers off the main thread have
  // to go through defaultsChangedAsync().
  if (!im_is_main_thread()) return;
  // The hook is optional, and an unset one is skipped. It runs before the toolbar is refreshed.
  if (auto& changed = IMDesktopScreenHost::shared().stylusDefaultsChanged) changed();
  updateToolbar();
}

void IMDesktopViewController::desktopFullscreenChanged() {
  if (!toolBar_) return;
  auto bar = toolBar_;
  // The bar is shown before the animation because a hidden view would not be seen fading in. When
  // entering full screen it is hidden again once the fade to 0 ends.
  bar->setHidden(false);
  const bool fullscreen = IMDesktop::sharedDesktop()->fullscreen();
  // The target alpha uses the state at the start, but the completion asks again. If full screen is
  // switched back within the 0.25 seconds, the hidden flag follows the newer state and not the
  // captured one.
  UIView::animateWithDuration(
      0.25, [bar, fullscreen] { bar->setAlpha(fullscreen ? 0 : 1); },
      [bar](bool) { bar->setHidden(IMDesktop::sharedDesktop()->fullscreen()); });
}

// A missing canvas or a missing undo manager counts as an empty history, so both buttons are
// switched off instead of keeping their last state.
void IMDesktopViewController::onHistoryNotif() {
  tra_manager* undo = sketchView_ ? sketchView_->undoManager() : nullptr;
  undoEnabled(undo && tra_manager_can_undo(undo));
  redoEnabled(undo && tra_manager_can_redo(undo));
}

void IMDesktopViewController::onUndoNotif() {
  // A request in the middle of a stroke is dropped, not saved for later, so history does not move
  // under a line still being drawn. Without a canvas the call goes on, and its only effect is to
  // close an open panel.
  if (sketchView_ && sketchView_->strokeInProgress()) return;
  undoButtonTapped();
}

void IMDesktopViewController::onRedoNotif() {
  if (sketchView_ && sketchView_->strokeInProgress()) return;
  redoButtonTapped();
}

// The stroke check is in onUndoNotif(), not here, so a direct caller has to make it. Closing the
// popover also cancels a colour pick in progress.
void IMDesktopViewController::undoButtonTapped() {
  popoverKill();
  if (sketchView_) sketchView_->undo(NSAny(true));
}

void IMDesktopViewController::redoButtonTapped() {
  popoverKill();
  if (sketchView_) sketchView_->redo();
}

void IMDesktopViewController::onDesktopNotif(const NSNotification& note) {
  // A tapped toast with a link opens the community web view there.
  std::weak_ptr<IMDesktopViewController> weak = self();
  // The link block outlives this call, so it takes the screen weakly. A toast tapped after the
  // screen is gone opens nothing.
  IMToast::show(note, view(), [weak](const std::string& link) {
    if (auto screen = weak.lock()) screen->switchToWebViewWithPath(link);
  });
}

void IMDesktopViewController::onColorSpaceChanged() {
  if (sketchView_) sketchView_->setNeedsDisplay();
}

void IMDesktopViewController::onSketchHiddenLayer() {
  SketchViewHost::logEvent("layerWarnBlank");
  // 0 marks the hidden layer alert as the one showing, and -1 means none. It is set before
  // presenting so that the button actions find it.
  alertView_ = 0;
  auto alert = UIAlertController::alertControllerWithTitle(
      NSLocalizedString("Hidden layer", ""),
      NSLocalizedString("The active layer is hidden. Poke the eyes in the layers panel to show or hide layers.", ""),
      UIAlertControllerStyleAlert);
  std::weak_ptr<IMDesktopViewController> weak = self();
  alert->addAction(UIAlertAction::actionWithTitle(NSLocalizedString("Cancel", ""), UIAlertActionStyleCancel,
                                                  [weak](UIAlertAction&) {
                                                    // The index passed on tells the buttons apart: 0 for
                                                    // Cancel, 1 for View layers. alertViewDidDismiss()
                                                    // depends on these numbers.
                                                    if (auto s = weak.lock()) s->alertViewDidDismiss(0);
                                                  }));
  alert->addAction(UIAlertAction::actionWithTitle(NSLocalizedString("View layers", ""), UIAlertActionStyleDefault,
                                                  [weak](UIAlertAction&) {
                                                    if (auto s = weak.lock()) s->alertViewDidDismiss(1);
                                                  }));
  presentViewController(alert, true);
}

// The mark is read and then cleared before anything opens. With alertView_ at 0, index 1 opens the
// layers panel; a repeated call finds -1 and does nothing, and index 0 just clears the mark.
void IMDesktopViewController::alertViewDidDismiss(int index) {
  const bool hiddenLayer = alertView_ == 0;
  alertView_ = -1;
  // With no notification there is no view to point at, so the panel is anchored to the layers
  // button.
  if (index == 1 && hiddenLayer) layersIconTapped(nullptr);
}

void IMDesktopViewController::onToolChange(const NSNotification& note) {
  // The canvas must exist before the next line, which uses sketchView_ without a check. Choosing a
  // tool can therefore be what creates the canvas.
  ensureSketchView();
  // The tool number travels as the notification's object.
  sketchView_->setTool(note.object().longLongValue());
  onToolChanged();
}

// Also called by the brush change notification and by styleSelected(). Unlike onToolChange() it
// does not create a canvas; without one it leaves the button alone and logs nothing.
void IMDesktopViewController::onToolChanged() {
  if (!sketchView_) return;
  const int tool = static_cast<int>(sketchView_->tool());
  updateToolButton();
  // A tool number that has no name is still logged, with an empty name.
  SketchViewHost::logEvent("tool", NSAny::dictionary({{"name", NSAny::string(tool_name(tool).value_or(""))}}));
}
