// The drawing screen's floating panels that toggle: the history of the
// canvas, the shortcut strip and the debug pen's mip levels. A second request takes away the
// open one.
#include "canvas/SketchView.h"
#include "canvas/tra_manager.h"
#include "desktop/IMDebugPen.h"
#include "desktop/IMDesktopViewController.h"
#include "desktop/IMHistoryPanel.h"
#include "desktop/IMShortcutPanel.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIGestureRecognizer.h"

namespace {

// The first subview of `parent` of class T, or null.
template <class T>
std::shared_ptr<T> first_panel(UIView& parent) {
  for (const auto& sub : parent.subviews())
    if (auto panel = std::dynamic_pointer_cast<T>(sub)) return panel;
  return nullptr;
}

}  // namespace

void IMDesktopViewController::onHistoryShow() {
  tra_manager* history = sketchView_ ? sketchView_->undoManager() : tra_manager_current();
  if (!history || (!tra_manager_can_undo(history) && !tra_manager_can_redo(history))) return;
  if (auto open = first_panel<IMHistoryPanel>(*view())) {
    open->removeFromSuperview();
    return;
  }
  auto panel = IMHistoryPanel::make(CGRectMake(0, 44, 260, 380));
  panel->setSketchView(sketchView_);
  view()->addSubview(panel);
}

void IMDesktopViewController::onToolsPanelShow() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (auto open = first_panel<IMShortcutPanel>(*view())) {
    open->removeFromSuperview();
    defaults->setBool(false, "tools-panel");
    return;
  }
  defaults->setBool(true, "tools-panel");
  auto panel = IMShortcutPanel::make();
  panel->setSketchView(sketchView_);
  view()->addSubview(panel);
  panel->setName("tools");
}

void IMDesktopViewController::onShowDebugPenPanel(UIGestureRecognizer& press) {
  if (press.state() != UIGestureRecognizerStateBegan) return;
  if (auto open = first_panel<IMDebugPen>(*view())) {
    open->removeFromSuperview();
    return;
  }
  auto pen = IMDebugPen::make();
  pen->sizeToFit();
  const CGRect bounds = view()->bounds();
  pen->setCenter(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)));
  view()->addSubview(pen);
}
