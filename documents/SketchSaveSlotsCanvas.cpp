// The slot library as the canvas's autosave sees it (canvas/SketchViewSlot.h):
// the active slot, and the numbered autosave slot of older versions, which
// each autosave removes.
#include "canvas/SketchViewSlot.h"
#include "documents/SketchSaveSlots.h"

namespace {

class AutosaveLibrary : public SketchViewSlotLibrary {
 public:
  NSAny activeSlotId() override { return SketchSaveSlots::sharedSlots()->activeSlotId(); }
  void setActiveSlotId(const NSAny& uuid) override { SketchSaveSlots::sharedSlots()->setActiveSlotId(uuid); }
  void deleteLegacyAutosave() override { SketchSaveSlots::deleteLegacySlot(SketchSaveSlots::kLegacyAutosaveSlot); }
};

}  // namespace

void SketchSaveSlots::connectCanvas() { SketchViewSlotLibrary::shared() = std::make_shared<AutosaveLibrary>(); }
