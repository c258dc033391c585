// Legacy numbered slots: flat files in the private documents folder, read,
// written and migrated into uuid folders with records. A slot is migrated
// through a hidden staging folder ".legacy-<n>-<uuid>" (orphan recovery
// skips hidden names): its files move in with the thumbnail last, the record
// is saved, then the folder is renamed to the uuid. A run killed at any
// point leaves every file either flat, in the staging folder (which the
// next run finishes under the same uuid and record) or in place.
#include <algorithm>
#include <mutex>

#include "documents/IMDocumentProgress.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "platform/base/im_log.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_file_wrapper.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "util/paths.h"

namespace {

constexpr uint32_t kLayers = 256;
constexpr const char* kStagingPrefix = ".legacy-";
constexpr size_t kUuidLength = 36;

std::mutex g_queue_mutex;
std::shared_ptr<NSOperationQueue> g_queue;  // the running migration, null when none

std::string privateFile(const std::string& name) { return Util::getPrivateDocsDir() + "/" + name; }
std::string joinPath(const std::string& dir, const std::string& name) {
  return NSString::stringByAppendingPathComponent(dir, name);
}
bool isAutosave(uint32_t slot) { return slot == SketchSaveSlots::kLegacyAutosaveSlot; }

std::string thumbName(uint32_t slot) { return "sketch" + std::to_string(slot) + "_thumb.png"; }
std::string legacy_layer_name(uint32_t slot, uint32_t layer) {
  if (isAutosave(slot)) return "sketchAuto0_" + std::to_string(layer) + ".png";
  return "sketch" + std::to_string(slot) + "_" + std::to_string(layer) + ".png";
}
std::string prefsName(uint32_t slot) {
  return isAutosave(slot) ? "sketchAuto0_prefs.plist" : "sketch" + std::to_string(slot) + "_prefs.plist";
}
std::string statsName(uint32_t slot) {
  return isAutosave(slot) ? "sketchAuto0.stats" : "sketch" + std::to_string(slot) + ".stats";
}

bool exists(const std::string& path) { return NSFileManager::defaultManager()->fileExistsAtPath(path); }

// The staging folders left by interrupted runs: slot number -> folder name.
std::vector<std::pair<uint32_t, std::string>> stagingFolders() {
  std::vector<std::pair<uint32_t, std::string>> found;
  for (const std::string& name : NSFileManager::defaultManager()->contentsOfDirectoryAtPath(Util::getPrivateDocsDir())) {
    if (name.rfind(kStagingPrefix, 0) != 0) continue;
    const std::string rest = name.substr(std::char_traits<char>::length(kStagingPrefix));
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash) continue;
    if (dash > 4 || !NSUUID::isValidUUIDString(rest.substr(dash + 1))) continue;
    const uint32_t n = uint32_t(std::stoul(rest.substr(0, dash)));
    if (n < SketchSaveSlots::kLegacySlotCount) found.emplace_back(n, name);
  }
  return found;
}

NSAny dateOf(const NSAny& attributes, const char* key) {
  const NSAny date = attributes[key];
  return date.isDate() ? date : NSAny(NSDate::date());
}

// Creates the slot's record under the root unless one exists; on the main
// queue, waiting for it.
void saveRecord(const std::string& uuid, const NSAny& created, const NSAny& changed) {
  dispatch_sync(dispatch_get_main_queue(), [&] {
    auto slots = SketchSaveSlots::sharedSlots();
    if (slots->slotWithId(uuid)) return;
    auto slot = Slot::insertWithParent(slots->rootSlot(), slots->context());
    slot->setUuid(uuid);
    slot->setCreated(created);
    slot->setChanged(changed);
    slots->saveChanges();
  });
}

}  // namespace

std::vector<uint32_t> SketchSaveSlots::findAllSlotsAndNextAvailable(uint32_t* nextAvailable) {
  auto fm = NSFileManager::defaultManager();
  std::vector<std::pair<double, uint32_t>> found;
  uint32_t next = 0xFFFFFFFFu;
  for (uint32_t n = 0; n < kLegacySlotCount; ++n) {
    const NSAny attributes = fm->attributesOfItemAtPath(privateFile(thumbName(n)));
    if (attributes.isNil()) {
      if (next == 0xFFFFFFFFu) next = n;
      continue;
    }
    found.emplace_back(attributes[NSFileModificationDate].timeIntervalSinceReferenceDate(), n);
  }
  std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first > b.first; });
  if (nextAvailable) *nextAvailable = next;
  std::vector<uint32_t> numbers;
  for (const auto& f : found) numbers.push_back(f.second);
  return numbers;
}

uint32_t SketchSaveSlots::findNextFreeSaveSlot(uint32_t start) {
  for (uint32_t n = start; n < kLegacySlotCount; ++n)
    if (!exists(privateFile(thumbName(n)))) return n;
  return kLegacySlotCount;
}

NSAny SketchSaveSlots::loadLayerDataForSlot(uint32_t slot, uint32_t layer) {
  if (isAutosave(slot)) {
    const std::string old = "autosave" + std::to_string(layer) + ".png";
    Util::migrate(joinPath(temporary_directory_path(), old), privateFile(legacy_layer_name(slot, layer)));
    Util::migrate(joinPath(Util::getPublicDocsDir(), old), privateFile(legacy_layer_name(slot, layer)));
  }
  return ns_data_with_contents_of_file(privateFile(legacy_layer_name(slot, layer)));
}

NSAny SketchSaveSlots::loadPrefsDataForSlot(uint32_t slot) {
  if (isAutosave(slot)) {
    Util::migrate(joinPath(temporary_directory_path(), "prefs.plist"), privateFile(prefsName(slot)));
    Util::migrate(joinPath(Util::getPublicDocsDir(), "prefs.plist"), privateFile(prefsName(slot)));
  }
  return ns_data_with_contents_of_file(privateFile(prefsName(slot)));
}

NSAny SketchSaveSlots::loadStatsDataForSlot(uint32_t slot) {
  if (isAutosave(slot)) Util::migrate(joinPath(Util::getPublicDocsDir(), statsName(slot)), privateFile(statsName(slot)));
  return ns_data_with_contents_of_file(privateFile(statsName(slot)));
}

NSAny SketchSaveSlots::loadThumbnailForSlot(uint32_t slot) {
  return ns_data_with_contents_of_file(privateFile(thumbName(slot)));
}

void SketchSaveSlots::saveLayerData(const NSAny& data, uint32_t slot, uint32_t layer) {
  const std::string path = privateFile(legacy_layer_name(slot, layer));
  if (data.isNil()) {
    NSFileManager::defaultManager()->removeItemAtPath(path);
  } else {
    ns_data_write_to_file(data, path, false);
  }
}

void SketchSaveSlots::savePrefsData(const NSAny& data, uint32_t slot) {
  ns_data_write_to_file(data, privateFile(prefsName(slot)), true);
}

void SketchSaveSlots::saveStatsData(const NSAny& data, uint32_t slot) {
  ns_data_write_to_file(data, privateFile(statsName(slot)), true);
}

void SketchSaveSlots::saveThumbnail(const NSAny& data, uint32_t slot) {
  ns_data_write_to_file(data, privateFile(thumbName(slot)), true);
}

void SketchSaveSlots::deleteLegacySlot(uint32_t slot) {
  auto fm = NSFileManager::defaultManager();
  fm->removeItemAtPath(privateFile(thumbName(slot)));
  fm->removeItemAtPath(privateFile(statsName(slot)));
  fm->removeItemAtPath(privateFile(prefsName(slot)));
  for (uint32_t layer = 0; layer < kLayers; ++layer) fm->removeItemAtPath(privateFile(legacy_layer_name(slot, layer)));
}

std::shared_ptr<NSFileWrapper> SketchSaveSlots::fileWrapperForSaveSlot(uint32_t slot) {
  NSFileWrapper::Children children;
  auto add = [&children](const std::string& file, const std::string& member) {
    const NSAny data = ns_data_with_contents_of_file(file);
    if (data.isNil()) return;
    auto child = NSFileWrapper::initRegularFileWithContents(data);
    child->setPreferredFilename(member);
    children[member] = child;
  };
  for (uint32_t layer = 0; layer < kLayers; ++layer)
    add(privateFile(legacy_layer_name(slot, layer)), std::to_string(layer) + ".png");
  add(privateFile(prefsName(slot)), "settings.plist");
  add(privateFile(statsName(slot)), "stats");
  add(privateFile(thumbName(slot)), "thumbnail.jpg");
  return NSFileWrapper::initDirectoryWithFileWrappers(std::move(children));
}

void SketchSaveSlots::migrateSlot(uint32_t slot) {
  im_log("Migrating save slot %u", slot);
  auto fm = NSFileManager::defaultManager();
  std::string staging, uuid;
  for (const auto& [n, name] : stagingFolders()) {
    if (n != slot) continue;
    staging = privateFile(name);
    uuid = name.substr(name.size() - kUuidLength);
    break;
  }
  const std::string thumb = privateFile(thumbName(slot));
  if (staging.empty() && !exists(thumb)) return;  // no such slot
  if (staging.empty()) {
    uuid = uuid_string_create();
    staging = privateFile(kStagingPrefix + std::to_string(slot) + "-" + uuid);
    if (!fm->createDirectoryAtPath(staging, true)) {
      im_log("Error creating %s", staging.c_str());
      return;
    }
  }
  const NSAny attributes = fm->attributesOfItemAtPath(exists(thumb) ? thumb : staging + "/thumbnail.jpg");
  const NSAny created = dateOf(attributes, NSFileCreationDate);
  const NSAny changed = dateOf(attributes, NSFileModificationDate);

  for (uint32_t layer = 0; layer < kLayers; ++layer)
    fm->moveItemAtPath(privateFile(legacy_layer_name(slot, layer)), staging + "/" + std::to_string(layer) + ".png");
  fm->moveItemAtPath(privateFile(prefsName(slot)), staging + "/settings.plist");
  fm->moveItemAtPath(privateFile(statsName(slot)), staging + "/stats");
  fm->moveItemAtPath(thumb, staging + "/thumbnail.jpg");  // last: the slot is now gone from the flat files

  saveRecord(uuid, created, changed);
  NSErrorPtr error;
  if (!fm->moveItemAtPath(staging, privateFile(uuid), &error))
    im_log("Error moving %s into place: %s", staging.c_str(), error ? error->description().c_str() : "");
}

void SketchSaveSlots::migrateSlotsToCoreData() {
  std::vector<uint32_t> numbers;
  for (uint32_t n = 0; n < kLegacySlotCount; ++n)
    if (exists(privateFile(thumbName(n)))) numbers.push_back(n);
  for (const auto& staged : stagingFolders()) numbers.push_back(staged.first);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  if (numbers.empty()) return;

  std::shared_ptr<NSOperationQueue> queue;
  {
    std::lock_guard lock(g_queue_mutex);
    if (g_queue) return;
    g_queue = queue = std::make_shared<NSOperationQueue>();
  }
  setLegacyMigrationRunning(true);
  dispatch_async(dispatch_get_main_queue(), [] {
    std::shared_ptr<UIView> window = UIApplication::sharedApplication()->keyWindow();
    IMDocumentProgress::show(window, "Migrating files...", false);
  });
  queue->addOperationWithBlock([numbers] {
    for (size_t i = 0; i < numbers.size(); ++i) {
      migrateSlot(numbers[i]);
      const float progress = float(i + 1) / float(numbers.size());
      dispatch_async(dispatch_get_main_queue(), [progress] { IMDocumentProgress::setProgress(progress); });
    }
    dispatch_async(dispatch_get_main_queue(), [] {
      IMDocumentProgress::remove(true);
      {
        std::lock_guard lock(g_queue_mutex);
        g_queue.reset();
      }
      setLegacyMigrationRunning(false);
      NSNotificationCenter::defaultCenter()->postNotificationName(IMAppSaveMigrationNotification);
    });
  });
}
