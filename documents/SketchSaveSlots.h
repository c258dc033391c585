#pragma once
// The save-slot library: the tree of Slot records in "slots.db" (private
// documents folder) and one folder per sketch. Opened once per process;
// every record operation runs on the main queue. A store that is unusable
// in itself (not a database, damaged, a schema or stamp of elsewhere) is
// moved aside ("slots.db.unreadable", "-2", ...; never replaced) and the
// library starts empty; orphan recovery then brings the sketch folders
// back. A store that is only busy or on a full disk is left alone and the
// run's saves fail. Folders being imported are registered as pending so that recovery
// leaves them to the import.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "documents/Slot.h"
#include "platform/foundation/ns_any.h"
#include "platform/foundation/ns_error.h"
#include "util/migration_notification.h"

class NSFileWrapper;
class NSManagedObjectContext;

// Posted (no object) when slots appeared or moved outside the galleries.
inline constexpr const char* IMAppSaveMigrationNotification = "IMAppSaveMigrationNotification";
// While an older store is migrated, IMLoadingDataMigrationNotification is posted with the text
// "Migrating data...".

class SketchSaveSlots {
 public:
  // Receives the library's analytics: an event name, or an error name.
  using AnalyticsSink = std::function<void(const std::string& name, bool isError)>;

  static std::shared_ptr<SketchSaveSlots> sharedSlots();
  // Drops the shared library so the next sharedSlots opens the store again
  // (a restart, for tests; records handed out before stay usable alone).
  static void resetSharedSlots();
  static void setAnalyticsSink(AnalyticsSink sink);
  // Lets the canvas's autosave check the active slot and remove the older
  // versions' autosave slot (called once at start-up).
  static void connectCanvas();

  NSManagedObjectContext* context() const { return context_.get(); }
  std::shared_ptr<Slot> rootSlot();
  // New sketch records under the root with a new or the given uuid and its
  // folder; not saved.
  std::shared_ptr<Slot> newSlot();
  std::shared_ptr<Slot> newSlotWithId(const std::string& uuid);
  // A new folder record under the root; saved.
  std::shared_ptr<Slot> newFolderNamed(const std::string& title);
  std::shared_ptr<Slot> slotWithId(const std::string& uuid);
  std::vector<std::shared_ptr<Slot>> folders();
  static std::vector<std::shared_ptr<Slot>> queryAllSketchSlots();
  void moveSlot(const std::shared_ptr<Slot>& slot, const std::shared_ptr<Slot>& parent);
  void duplicateSlot(const std::shared_ptr<Slot>& slot);
  void deleteSlot(const std::shared_ptr<Slot>& slot);
  void saveChanges();
  // The root's title, else the user default "active_slot_id"; nil for none.
  NSAny activeSlotId();
  void setActiveSlotId(const NSAny& uuid);

  // Recovers sketch folders without a record (at most once a day).
  static void checkForOrphans();
  static bool autosaveExists();
  static std::string filenameForExport(const std::shared_ptr<Slot>& slot);
  // The string, or "Untitled" when it is empty.
  static std::string titleOrUntitled(const std::string& title);

  // ---- Import (SketchSaveSlotsImport.cpp) ----
  // Copies the document at `path` (any form) into a new slot folder and
  // returns the slot's uuid, or nil when it is no document with settings,
  // or declares a canvas larger than this device can hold (no folder is
  // left then; `error` gets the text for the user). `data` is not used;
  // `name` (or the path's last component) gives the title and, for
  // downloads, the parent sketch id. The record is made later on the main
  // queue, under `parent` when given, followed by
  // IMAppSaveMigrationNotification. Every member is read within its
  // length limit and only decoded within the device's limits.
  static NSAny importToSlotFromFile(const std::string& path, const NSData& data, const NSAny& name,
                                    bool fromDownload, const std::shared_ptr<Slot>& parent,
                                    NSErrorPtr* error = nullptr);

  // An import registers its new uuid before making the folder and clears
  // it once the record exists; recovery skips registered uuids.
  static void registerPendingImport(const std::string& uuid);
  static void clearPendingImport(const std::string& uuid);
  // Set while the legacy numbered slots are migrated; recovery waits.
  static void setLegacyMigrationRunning(bool running);

  // ---- Legacy numbered slots (SketchSaveSlotsLegacy.cpp) ----
  // Flat files of slots 0-2047 in the private documents folder, and the
  // autosave slot 0xFFFF; a slot exists when its thumbnail does.
  static constexpr uint32_t kLegacySlotCount = 2048;
  static constexpr uint32_t kLegacyAutosaveSlot = 0xFFFF;
  // The existing numbers, newest thumbnail first; `nextAvailable` gets the
  // lowest free number, or 0xFFFFFFFF when all are taken.
  static std::vector<uint32_t> findAllSlotsAndNextAvailable(uint32_t* nextAvailable);
  // The lowest free number from `start` on; 2048 when there is none.
  static uint32_t findNextFreeSaveSlot(uint32_t start);
  // File contents or nil. The autosave slot's loads first move the older
  // copies ("autosave%d.png", "prefs.plist", "sketchAuto0.stats" in the
  // temporary and the public documents folder) into place.
  static NSAny loadLayerDataForSlot(uint32_t slot, uint32_t layer);
  static NSAny loadPrefsDataForSlot(uint32_t slot);
  static NSAny loadStatsDataForSlot(uint32_t slot);
  static NSAny loadThumbnailForSlot(uint32_t slot);
  // Nil layer data deletes the layer file; the others write atomically.
  static void saveLayerData(const NSAny& data, uint32_t slot, uint32_t layer);
  static void savePrefsData(const NSAny& data, uint32_t slot);
  static void saveStatsData(const NSAny& data, uint32_t slot);
  static void saveThumbnail(const NSAny& data, uint32_t slot);
  // Deletes the slot's thumbnail, statistics, settings and 256 layer files.
  static void deleteLegacySlot(uint32_t slot);
  // A folder wrapper with the members of a document: "%d.png" per layer
  // file, "settings.plist", "stats", "thumbnail.jpg" (each when present).
  static std::shared_ptr<NSFileWrapper> fileWrapperForSaveSlot(uint32_t slot);
  // Migrates every numbered slot into a uuid folder and a record under the
  // root, on its own operation queue with the progress display; ends with
  // IMAppSaveMigrationNotification. Does nothing while one runs.
  static void migrateSlotsToCoreData();
  // Migrates one slot (file work on the calling thread, the record on the
  // main queue). Resumable: a slot interrupted part-way is finished by the
  // next run under the uuid it started with.
  static void migrateSlot(uint32_t slot);
  // Whether a migration of the numbered slots is running.
  static bool legacyMigrationRunning();

  SketchSaveSlots();

 private:
  bool openStore(const std::string& path, bool migrate, NSErrorPtr* error);
  void openWithoutStore();
  void recoverFolder(const std::string& folder, const std::string& name, int& recovered);

  std::shared_ptr<NSManagedObjectContext> context_;
};
