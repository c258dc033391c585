#pragma once
// One record of the save-slot library: the root (no parent; its title holds
// the active slot's uuid), a folder, or a sketch whose drawing lies in the
// folder named by its uuid under the private documents folder. Records
// belong to the main queue; the export and the drag-out read only files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/SketchViewSlot.h"
#include "platform/coredata/NSManagedObject.h"
#include "platform/coredata/NSManagedObjectModel.h"
#include "platform/foundation/ns_error.h"

class IMSketchFileWriter;
class NSFetchedResultsController;
class NSManagedObjectContext;
class NSProgress;

class Slot : public NSManagedObject, public SketchViewSlot {
 public:
  // Sort numbers of childrenWithSort.
  enum Sort { kSortCreated = 0, kSortManual = 1, kSortRecent = 2, kSortSize = 3, kSortTitle = 4 };
  // Most layers an export reads, whatever the settings say.
  static constexpr int kMaxExportLayers = 256;

  static std::string entityName() { return "Slot"; }
  // The "SaveSlots" model: the Slot entity at the current version.
  static NSManagedObjectModel managedObjectModel();
  // A new record under `parent` (or none), at the end of its children.
  static std::shared_ptr<Slot> insertWithParent(const std::shared_ptr<Slot>& parent, NSManagedObjectContext* context);

  // "created", "manual", "recent", "size", "title" (exactly); anything else 2.
  static int sortFromName(const std::string& name);
  // Any number above 4 gives "recent".
  static std::string sortName(int sort);

  bool folder() const;
  void setFolder(bool folder);
  int64_t order() const;
  void setOrder(int64_t order);
  NSAny title() const;  // string or nil
  void setTitle(const NSAny& title);
  std::string uuid() const override;
  void setUuid(const std::string& uuid);
  NSAny created() const;  // date
  void setCreated(const NSAny& date);
  NSAny changed() const;
  void setChanged(const NSAny& date) override;
  std::shared_ptr<Slot> parent() const;
  void setParent(const std::shared_ptr<Slot>& parent);
  std::vector<std::shared_ptr<Slot>> children() const;
  size_t numberOfChildren() const;

  // Children in the sort's order (above 4 reads as manual); the caller
  // fetches and becomes the delegate.
  std::shared_ptr<NSFetchedResultsController> childrenWithSort(int sort);

  // Unless the parent goes too, later siblings move up one place.
  void prepareForDeletion() override;
  // Sets the title; a sketch's "settings.plist" gets the new "Title".
  void renameTo(const std::string& title);
  // Moves this record between manual positions (counted from the newest).
  void reorderFrom(unsigned from, unsigned to);

  // True when the uuid is a well-formed UUID, the only kind of name a
  // sketch's folder may have. Every file operation of a record whose uuid
  // is not one (".", "..", empty, a path) does nothing: path() is empty,
  // loads give nil, there is no writer and no export.
  bool hasValidUuid() const;
  std::string path() const;
  NSData loadLayerData(int index) const override;
  NSData loadPrefsData() const override;
  NSData loadStatsData() const override;
  NSData loadThumbnail() const;
  // Nullptr for a record without a valid uuid.
  std::shared_ptr<IMSketchFileWriter> writerForSaving() const;
  // The same writer, as the canvas saves through it: without alerts of its
  // own, since the save shows one when a member fails.
  std::shared_ptr<SketchViewSlotWriter> sketchWriter() const override;

  // Writes the sketch as one single-file drawing at `path`: its byte count,
  // or 0 when cancelled, when a layer file could not be read or the file
  // could not be written (the path then keeps what it held).
  uint64_t exportInkmoorFile(const std::string& path, const std::shared_ptr<NSProgress>& progress) const;
  // The same from the sketch folder that path() named, read earlier on the
  // main queue: it touches only files, so any thread may run it.
  static uint64_t exportInkmoorFolder(const std::string& folder, const std::string& path,
                                      const std::shared_ptr<NSProgress>& progress);

  static std::vector<std::string> writableTypeIdentifiersForItemProvider() {
    return {"com.inkmoor.sketch", "com.inkmoor.sketch-uuid"};
  }
  // Exports on a global queue into the temporary folder and hands the
  // bytes (or an error of domain "com.inkmoor") to the completion there.
  std::shared_ptr<NSProgress> loadDataWithTypeIdentifier(
      const std::string& typeIdentifier, std::function<void(const NSData& data, const NSErrorPtr& error)> completion);
};
