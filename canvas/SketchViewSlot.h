#pragma once
// What the canvas needs of a save slot and of its document writer to save a
// drawing into it and read it back. The slot library sits above the canvas,
// so it fills these in (documents/Slot, documents/IMSketchFileWriter); the
// canvas never builds paths of its own for a slot.
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"

// The members of one drawing as files of a folder. Layer writes come from
// several threads at once.
class SketchViewSlotWriter {
 public:
  virtual ~SketchViewSlotWriter() = default;
  // "%d.png"; nil data deletes the layer's file.
  virtual void writeLayerIndex(int index, const NSData& data) = 0;
  virtual bool writeSettings(const NSDictionary& settings) = 0;
  virtual void writeStats(const NSData& data) = 0;
  virtual void writeThumbnail(const NSData& data) = 0;
  virtual NSData finish() = 0;
  // True once any member could not be written.
  virtual bool writeFailed() const = 0;
  // A new temporary file name that clean-ups leave alone until released.
  virtual std::string holdTemporaryFile() = 0;
  virtual void releaseTemporaryFile(const std::string& path) = 0;
};

class SketchViewSlot {
 public:
  virtual ~SketchViewSlot() = default;
  virtual std::string uuid() const = 0;
  // The slot's change date (a date value).
  virtual void setChanged(const NSAny& date) = 0;
  // A writer on the slot's folder.
  virtual std::shared_ptr<SketchViewSlotWriter> sketchWriter() const = 0;
  // File contents, nil when missing; callable from any thread.
  virtual NSData loadLayerData(int index) const = 0;
  virtual NSData loadPrefsData() const = 0;
  virtual NSData loadStatsData() const = 0;
};

// What the autosave asks of the slot library: the active slot (main
// thread) and removing the older versions' numbered autosave slot (any
// thread). documents/SketchSaveSlots fills it at start-up; unfilled, the
// checks are skipped.
class SketchViewSlotLibrary {
 public:
  virtual ~SketchViewSlotLibrary() = default;
  // The active slot's uuid, nil for none.
  virtual NSAny activeSlotId() = 0;
  virtual void setActiveSlotId(const NSAny& uuid) = 0;
  virtual void deleteLegacyAutosave() = 0;

  static std::shared_ptr<SketchViewSlotLibrary>& shared();
};
