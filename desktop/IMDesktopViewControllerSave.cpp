// Saving the drawing into the slot library, saving a copy, leaving the
// screen and resuming a time-lapse recording. A save's completion reaches
// the caller only when the canvas kept no unsaved change: a failed save
// (the canvas shows its own error) leaves the user on the screen with the
// drawing and its autosave untouched.
#include <memory>
#include <string>

#include "brushes/Brush.h"
#include "canvas/SketchView.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/Slot.h"
#include "documents/SketchSaveSlots.h"
#include "live/IMVideoRecorder.h"
#include "live/LiveStream.h"
#include "live/RecorderExport.h"
#include "panels/IMAlertController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

constexpr const char* kLastSlotKey = "IMLastSlotUUID";
constexpr const char* kCopySuffix = " copy";

// The length test comes first because the subtraction is unsigned and would wrap for a title
// shorter than the suffix. For "Cat copy" (8 characters, suffix 5) the comparison starts at index
// 3 and matches.
bool endsWithCopy(const std::string& title) {
  const std::string suffix = kCopySuffix;
  return title.size() >= suffix.size() && title.compare(title.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Runs `done` once the canvas holds no unsaved change; otherwise the save
// failed and the caller's next step (leaving, a new drawing) must not run.
void finishSave(const std::shared_ptr<SketchView>& canvas, const std::shared_ptr<Slot>& slot,
                const IMDesktopViewController::Completion& done, bool activate) {
  auto slots = SketchSaveSlots::sharedSlots();
  // currentSlot() reads this key back, so the next plain save goes to the slot written here.
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string(slot->uuid()), kLastSlotKey);
  if (activate) slots->setActiveSlotId(NSAny::string(slot->uuid()));
  slots->saveChanges();
  // A null canvas counts as saved; just a live canvas that still reports unsaved changes holds
  // `done` back.
  if (canvas && canvas->unsavedChanges()) return;
  if (done) done();
}

}  // namespace

// Returns null when no slot uuid is stored or the stored value is empty or not a string. Callers
// must be ready for that, and also for an id the library can't resolve.
std::shared_ptr<Slot> IMDesktopViewController::currentSlot() const {
  const NSAny uuid = NSUserDefaults::standardUserDefaults()->objectForKey(kLastSlotKey);
  if (!uuid.isString() || uuid.string().empty()) return nullptr;
  return SketchSaveSlots::sharedSlots()->slotWithId(uuid.string());
}

void IMDesktopViewController::saveWithCompletion(Completion completion) {
  ensureSketchView();
  auto canvas = sketchView_;
  canvas->autoSave();
  std::shared_ptr<Slot> slot = currentSlot();
  // With no slot to reuse, the drawing gets a new one, and finishSave then records its uuid so
  // that later saves reuse it.
  if (!slot) slot = SketchSaveSlots::sharedSlots()->newSlot();
  const NSAny title = slot->title();
  if (title.isString() && !title.string().empty()) canvas->setTitle(title.string());
  // The callback holds canvas and slot by shared pointer, so both outlive the save even if the
  // screen drops its canvas meanwhile.
  canvas->saveToObject(slot, [canvas, slot, completion] { finishSave(canvas, slot, completion, false); });
}

// Nothing is written to the library until the title prompt is answered: the new slot is made
// inside the callback.
void IMDesktopViewController::saveAsCopyWithCompletion(Completion completion) {
  ensureSketchView();
  auto canvas = sketchView_;
  canvas->autoSave();
  std::shared_ptr<Slot> current = currentSlot();
  const NSAny title = current ? current->title() : NSAny();
  std::string proposed = title.isString() && !title.string().empty() ? title.string() : "Untitled";
  // The suffix is added once: "Cat" proposes "Cat copy", "Cat copy" stays as it is, and a drawing
  // without a title proposes "Untitled copy".
  if (!endsWithCopy(proposed)) proposed += kCopySuffix;
  // The prompt can stay open while the canvas is unloaded. Held weakly, the canvas is not kept
  // alive by it, and an answer that comes too late makes no slot and never runs the completion.
  std::weak_ptr<SketchView> weakCanvas = canvas;
  std::shared_ptr<Slot> parent = current ? current->parent() : nullptr;
  IMAlertController::promptForTextWithTitle(
      NSLocalizedString("Title", ""), "", proposed, self(),
      [weakCanvas, parent, completion](const std::string& text) {
        auto canvas = weakCanvas.lock();
        if (!canvas) return;
        auto slots = SketchSaveSlots::sharedSlots();
        auto slot = slots->newSlot();
        // The copy goes beside its source: the new slot is moved when it was not already created
        // under the same parent.
        if (parent && slot->parent() != parent) slots->moveSlot(slot, parent);
        canvas->setTitle(text);
        slot->setTitle(NSAny::string(text));
        canvas->saveToObject(slot, [canvas, slot, completion] { finishSave(canvas, slot, completion, true); });
      });
}

// With unsaved changes, leave() is passed as the save's completion, so it runs after a successful
// save; otherwise it runs at once.
void IMDesktopViewController::exitTapped() {
  std::weak_ptr<IMDesktopViewController> weak = self();
  auto leaveBlock = [weak] {
    if (auto screen = weak.lock()) screen->leave();
  };
  if (sketchView_ && sketchView_->unsavedChanges()) {
    saveWithCompletion(leaveBlock);
  } else {
    leaveBlock();
  }
}

void IMDesktopViewController::leave() {
  Brush::sharedSelect(nullptr);
  // The stream must let go of the canvas while sketchView_ still points to it, so this precedes
  // unloadSketchView().
  if (sketchView_) LiveStream::sketchDetach(sketchView_);
  unloadSketchView();
  SketchSaveSlots::sharedSlots()->setActiveSlotId(NSAny());
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppSavedSketchesNotification);
}

void IMDesktopViewController::enterForegroundOnLaunch(bool showAlert) {
  // Nothing is resumed while the export screen is showing, even when an unfinished recording
  // exists. The canvas is created after this test, so a launch with nothing to resume doesn't
  // build one here.
  if (!IMVideoRecorder::checkForUnfinished() || RecorderExport::isVisible()) return;
  ensureSketchView();
  IMVideoRecorder::resumeWithView(sketchView_);
  if (!showAlert) return;
  IMAlertController::alertWithTitle(NSLocalizedString("Recording resumed", ""),
                                    NSLocalizedString("Your sketch recording has resumed. Use the stop button in the "
                                                      "actions panel when you want to end the recording.",
                                                      ""));
}
