// The selection: a lasso or selection shape applied in the Select tool's
// mode (mirrored with the canvas), and the panel's operations. Every change
// first pushes the selection as it was ("selection-set"). Mirror images are
// combined one by one, so that a lasso overlapping its own image never
// cancels out where the two wind in opposite directions.
#include <cstdio>
#include <vector>

#include "brushes/Brush.h"
#include "brushes/settings/BrushSelectSettings.h"
#include "canvas/SketchView.h"
#include "canvas/tra_manager.h"
#include "canvas/SketchViewHost.h"
#include "documents/stats/SketchStats.h"
#include "platform/base/im_assert.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"

namespace {

// Turns a lasso or a shape outline into a change of the selection, and runs the operations that
// arrive as notification strings. Lasso points gather in _selectPath from selectBegan through
// selectMoved, and selectEnded passes them to applySelection, which combines the path by the
// Select settings' mode and then drops it. Operations enter at onSelectOperation, which acts at
// once for clear, invert and layer but leaves expand, contract and border to a text prompt. The
// prompt's callback may run after the view, the selection or the history has changed, so it checks
// each of them again.
constexpr int kStatSelection = 41;
constexpr double kTapSeconds = 0.25;

// The path and, by mirror mode, its images across the canvas's centre lines.
std::vector<CGPathRef> withMirrorImages(const CGPathRef& path, int32_t mode, CGSize canvas) {
  std::vector<CGPathRef> paths{path};
  auto image = [&](bool flipX, bool flipY) {
    const CGAffineTransform t = CGAffineTransformMake(flipX ? -1 : 1, 0, 0, flipY ? -1 : 1,
                                                      flipX ? canvas.width : 0, flipY ? canvas.height : 0);
    paths.push_back(CGPathCreateCopyByTransformingPath(path, &t));
  };
  if (mode == 1 || mode == 3) image(true, false);
  if (mode == 2 || mode == 3) image(false, true);
  if (mode == 3) image(true, true);
  return paths;
}

std::string formatAmount(const char* format, float value) {
  char text[96];
  // The size limit cuts longer text to 95 characters plus the terminator.
  std::snprintf(text, sizeof text, format, double(value));
  return text;
}

struct AmountPrompt {
  const char* title;
  const char* message;
  const char* key;
  float fallback;
};

// Null means that the operation takes no amount, which onSelectOperation uses to decide whether to
// prompt. The entries are static, so the returned pointer stays valid after the call.
const AmountPrompt* amountPrompt(const std::string& operation) {
  static const AmountPrompt expand{"Expand selection", "Enter amount in pixels to modify the current selection by",
                                   "select-expand", 5};
  static const AmountPrompt contract{"Contract selection",
                                     "Enter amount in pixels to modify the current selection by", "select-contract",
                                     5};
  static const AmountPrompt border{"Border selection", "Enter amount in pixels to expand the current selection by",
                                   "select-border", 10};
  if (operation == "expand") return &expand;
  if (operation == "contract") return &contract;
  if (operation == "border") return &border;
  return nullptr;
}

}  // namespace

// Call this before touching the selection, since it records the state at the time of the call. The
// step is pushed even when there is no selection to store. The returned pointer lets the amount
// prompt reword the step later.
tra_action* SketchView::pushSelectionUndo(const char* description) {
  tra_action* action = tra_action_create("selection-set");
  tra_action_set_desc(action, "%s", description);
  if (auto selection = this->selection()) selection->storeToAction(action);
  tra_manager_push_undo(_undoManager, action);
  updateUndos();
  return action;
}

void SketchView::applySelection() {
  if (_selectPath) {
    const CGRect box = CGPathGetBoundingBox(_selectPath);
    // Both sides must be under 2 pixels for the path to count as nothing, so a thin lasso of 1 by
    // 50 still selects while one of 1 by 1 is dropped. In replace mode a dropped path becomes a
    // deselect.
    if (CGPathIsEmpty(_selectPath) || (box.size.width < 2 && box.size.height < 2)) {
      _selectPath.reset();
    } else {
      CGPathCloseSubpath(_selectPath);
    }
  }
  const std::shared_ptr<Brush> brush = Brush::sharedInstance();
  const auto settings =
      std::dynamic_pointer_cast<BrushSelectSettings>(brush ? brush->getSettings() : nullptr);
  IM_ASSERT(settings != nullptr);
  const int32_t mode = settings->mode();
  const char* description = mode == BrushSelectSettings::kSubtract ? "Select subtract"
                            : mode == BrushSelectSettings::kAdd    ? "Select add"
                            : _selectPath                          ? "Select"
                                                                   : "Deselect";
  pushSelectionUndo(description);
  const std::shared_ptr<IMSelection> selection = this->selection();
  if (selection) {
    std::vector<CGPathRef> paths;
    if (_selectPath) paths = withMirrorImages(_selectPath, _mirrorMode, _canvasSize);
    if (mode == BrushSelectSettings::kReplace) {
      // Setting the first path discards the old selection, and the mirror images are then added to
      // it. Using setPath for each image would leave just the last one. With no path, the empty
      // one set here clears the selection.
      selection->setPath(paths.empty() ? CGPathRef() : paths[0]);
      for (size_t i = 1; i < paths.size(); i++) selection->addPath(paths[i]);
    } else {
      for (const CGPathRef& path : paths) {
        if (mode == BrushSelectSettings::kAdd) selection->addPath(path);
        else selection->subtractPath(path);
      }
    }
  }
  _stats->performAction(kStatSelection);
  _selectPath.reset();
  setNeedsDisplay();
}

void SketchView::selectBegan(CGPoint location) {
  _selectPath = CGPathCreateMutable();
  CGPathMoveToPoint(_selectPath, nullptr, location.x, location.y);
}

void SketchView::selectMoved(CGPoint location) {
  // A move without a path starts one at this point, so the line calls that follow have a current
  // point to extend from.
  if (!_selectPath) selectBegan(location);
  else CGPathAddLineToPoint(_selectPath, nullptr, location.x, location.y);
  updateOverlay();
}

void SketchView::selectEnded(double heldSeconds) {
  // A hold shorter than a quarter of a second counts as a tap and its path is thrown away.
  // applySelection still runs, so in replace mode a tap deselects, while in add and subtract mode
  // it leaves the selected area alone.
  if (heldSeconds < kTapSeconds) _selectPath.reset();
  applySelection();
}

void SketchView::observeSelectOperations() {
  // The observer holds the view weakly, so the captured block doesn't keep it alive.
  // shared_from_this needs a view already owned by a shared_ptr, which rules out calling this from
  // the constructor.
  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
  NSNotificationCenter::defaultCenter()->addObserver(
      shared_from_this(), IMSelectOperationNotification, NSAny(), [weak](const NSNotification& note) {
        auto self = weak.lock();
        if (self && note.object().isString()) self->onSelectOperation(note.object().string());
      });
}

void SketchView::onSelectOperation(const std::string& operation) {
  const std::shared_ptr<IMSelection> selection = this->selection();
  const AmountPrompt* prompt = amountPrompt(operation);
  const char* description = operation == "clear"    ? "Clear selection"
                            : operation == "invert" ? "Invert selection"
                            : operation == "layer"  ? "Layer to selection"
                            : prompt                ? prompt->title
                                                    : nullptr;
  // Unknown names and a missing selection stop here, before the push, so they leave no empty step
  // in the history.
  if (!description || !selection) {
    im_log("Selection operation \"%s\" ignored", operation.c_str());
    return;
  }
  tra_action* pushed = pushSelectionUndo(description);
  if (prompt) return promptSelectAmount(operation, pushed);
  if (operation == "clear") {
    selection->clear();
  } else if (operation == "invert") {
    // The branch after this one handles "layer", the one name left once the checks above have
    // passed.
    selection->invert();
  } else if (const std::shared_ptr<IMLayer> layer = getLayer(_activeLayer)) {
    const std::vector<uint8_t> mask = layer->getSelectionMask();
    selection->setMask(mask.data());
  }
  updateOverlay();
  setNeedsDisplay();
}

// The undo step was pushed before the prompt, so a confirmed amount changes
// the selection after its state was recorded; a cancelled one leaves both.
void SketchView::promptSelectAmount(const std::string& operation, tra_action* pushed) {
  // The dereference relies on the caller having checked that the operation has a prompt.
  const AmountPrompt& prompt = *amountPrompt(operation);
  const auto defaults = NSUserDefaults::standardUserDefaults();
  float stored = defaults->floatForKey(prompt.key);
  // An unset key reads as 0, so the first prompt offers the fallback, such as 5 for expand. An
  // entered 0 is stored like other amounts, and the next prompt then shows the fallback again.
  if (stored == 0) stored = prompt.fallback;
  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
  SketchViewHost::promptForText(
      prompt.title, prompt.message, formatAmount("%g", stored),
      [weak, operation, pushed, prompt](const std::string& text) {
        auto self = weak.lock();
        if (!self) return;
        const float x = NSAny(text).floatValue();
        NSUserDefaults::standardUserDefaults()->setFloat(x, prompt.key);
        // The step is still ours only while it is on top of the history.
        if (tra_manager_top_undo(self->_undoManager) == pushed)
          tra_action_set_desc(pushed, "%s", formatAmount((std::string(prompt.title) + " %g").c_str(), x).c_str());
        const std::shared_ptr<IMSelection> selection = self->selection();
        if (!selection) return;
        // Contract shares expand's code with the sign turned: an amount of 5 calls expand(5) for
        // "expand" and expand(-5) for "contract".
        if (operation == "border") selection->border(x);
        else selection->expand(operation == "expand" ? x : -x);
        self->updateOverlay();
        self->setNeedsDisplay();
      },
      nullptr);
}
