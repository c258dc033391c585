// The save-slot record: fields over the store stand-in, sibling order
// bookkeeping, the sketch's files, and its export as a single file. The
// export reads only files, so the drag-out runs it off the main queue with
// the folder path taken beforehand.
#include "documents/Slot.h"

#include <algorithm>

#include "documents/IMSketchFileWriter.h"
#include "util/IMTemporaryFiles.h"
#include "documents/Util.h"
#include "platform/base/im_log.h"
#include "platform/coredata/NSFetchedResultsController.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_progress.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_uuid.h"
#include "util/json_get.h"

namespace {

constexpr const char* kSortNames[] = {"created", "manual", "recent", "size", "title"};

NSData fileData(const std::string& folder, const std::string& name) {
  if (folder.empty()) return NSAny();
  return ns_data_with_contents_of_file(NSString::stringByAppendingPathComponent(folder, name));
}

// The sketch at `folder` as a single file at `path`; see exportInkmoorFile.
uint64_t exportFolder(const std::string& folder, const std::string& path, const std::shared_ptr<NSProgress>& progress) {
  if (folder.empty()) return 0;  // a record without a valid uuid has no folder
  IMTemporaryFileHold hold(path);
  IMSketchFileWriter writer(path, IMSketchFileWriter::kFormatFile);
  NSAny prefs = NSPropertyListSerialization::propertyListWithData(fileData(folder, "settings.plist"),
                                                                  NSPropertyListMutableContainers);
  if (!prefs.isDictionary()) prefs = NSAny::dictionary();
  const int count = std::clamp(json_get_int(prefs, "LayerCount", Slot::kMaxExportLayers), 0, Slot::kMaxExportLayers);
  prefs.setObject(true, "thumbUp");
  if (!writer.writeSettings(prefs)) return 0;
  writer.writeStats(fileData(folder, "stats"));
  writer.writeThumbnail(fileData(folder, "thumbnail.jpg"));
  auto fm = NSFileManager::defaultManager();
  for (int i = 0; i < count; ++i) {
    if (progress && progress->isCancelled()) return 0;
    const std::string layer = NSString::stringByAppendingPathComponent(folder, std::to_string(i) + ".png");
    if (fm->fileExistsAtPath(layer)) {
      const NSData data = ns_data_with_contents_of_file(layer);
      if (!data.isData()) return 0;  // there but unreadable: no half document
      writer.writeLayerIndex(i, data);
    }
    if (progress) progress->setCompletedUnitCount((i + 1) * progress->totalUnitCount() / count);
  }
  if (progress && progress->isCancelled()) return 0;
  return writer.finish().length();
}

}  // namespace

NSManagedObjectModel Slot::managedObjectModel() {
  return {"SaveSlots",
          2,
          {entityName(),
           {{"folder", NSAttributeType::Boolean},
            {"order", NSAttributeType::Integer},
            {"title", NSAttributeType::String},
            {"uuid", NSAttributeType::String},
            {"created", NSAttributeType::Date},
            {"changed", NSAttributeType::Date}}},
          [] { return std::make_shared<Slot>(); }};
}

std::shared_ptr<Slot> Slot::insertWithParent(const std::shared_ptr<Slot>& parent, NSManagedObjectContext* context) {
  const int64_t order = parent ? int64_t(parent->numberOfChildren()) : 0;
  auto slot = std::static_pointer_cast<Slot>(context->insertNewObject());
  slot->setParent(parent);
  slot->setOrder(order);
  slot->setFolder(false);
  return slot;
}

int Slot::sortFromName(const std::string& name) {
  for (int i = 0; i < 5; ++i)
    if (name == kSortNames[i]) return i;
  return kSortRecent;
}

std::string Slot::sortName(int sort) { return sort >= 0 && sort <= 4 ? kSortNames[sort] : "recent"; }

bool Slot::folder() const { return valueForKey("folder").boolValue(); }
void Slot::setFolder(bool folder) { setValueForKey(folder, "folder"); }
int64_t Slot::order() const { return valueForKey("order").integerValue(); }
void Slot::setOrder(int64_t order) { setValueForKey(order, "order"); }
NSAny Slot::title() const { return valueForKey("title"); }
void Slot::setTitle(const NSAny& title) { setValueForKey(title.isString() ? title : NSAny(), "title"); }
std::string Slot::uuid() const { return valueForKey("uuid").string(); }
void Slot::setUuid(const std::string& uuid) { setValueForKey(uuid, "uuid"); }
NSAny Slot::created() const { return valueForKey("created"); }
void Slot::setCreated(const NSAny& date) { setValueForKey(date, "created"); }
NSAny Slot::changed() const { return valueForKey("changed"); }
void Slot::setChanged(const NSAny& date) { setValueForKey(date, "changed"); }
std::shared_ptr<Slot> Slot::parent() const { return std::static_pointer_cast<Slot>(parentObject()); }
void Slot::setParent(const std::shared_ptr<Slot>& parent) { setParentObject(parent); }

std::vector<std::shared_ptr<Slot>> Slot::children() const {
  std::vector<std::shared_ptr<Slot>> out;
  for (const auto& child : childObjects()) out.push_back(std::static_pointer_cast<Slot>(child));
  return out;
}

size_t Slot::numberOfChildren() const { return childObjects().size(); }

std::shared_ptr<NSFetchedResultsController> Slot::childrenWithSort(int sort) {
  NSFetchRequest request;
  const NSManagedObject* self = this;
  request.predicate = [self](const NSManagedObject& o) { return o.parentObject().get() == self; };
  switch (sort > 4 ? kSortManual : sort) {
    case kSortCreated: request.sortDescriptors = {{"folder", false}, {"created", true}}; break;
    case kSortRecent: request.sortDescriptors = {{"folder", false}, {"changed", false}}; break;
    case kSortSize: break;  // no keys: store order
    case kSortTitle: request.sortDescriptors = {{"folder", false}, {"title", true, true}}; break;
    default: request.sortDescriptors = {{"order", false}}; break;
  }
  return NSFetchedResultsController::create(std::move(request), managedObjectContext());
}

void Slot::prepareForDeletion() {
  auto p = parent();
  if (!p || p->isDeleted()) return;
  for (const auto& sibling : p->children())
    if (sibling.get() != this && sibling->order() > order()) sibling->setOrder(sibling->order() - 1);
}

void Slot::renameTo(const std::string& title) {
  setTitle(title);
  if (folder() || !hasValidUuid()) return;
  const std::string settingsPath = NSString::stringByAppendingPathComponent(path(), "settings.plist");
  NSAny settings = NSPropertyListSerialization::propertyListWithData(ns_data_with_contents_of_file(settingsPath),
                                                                     NSPropertyListMutableContainers);
  if (!settings.isDictionary()) return;
  settings.setObject(title, "Title");
  const NSData data = NSPropertyListSerialization::dataWithPropertyList(settings, NSPropertyListBinaryFormat_v1_0);
  if (data.isData()) ns_data_write_to_file(data, settingsPath, true);
}

void Slot::reorderFrom(unsigned from, unsigned to) {
  if (from == to || !parent()) return;
  const int64_t n = int64_t(parent()->numberOfChildren());
  const int64_t now = n - 1 - int64_t(to), old = n - 1 - int64_t(from);
  for (const auto& sibling : parent()->children()) {
    if (sibling.get() == this) continue;
    const int64_t o = sibling->order();
    if (now < old && o >= now && o < old) sibling->setOrder(o + 1);
    if (now > old && o > old && o <= now) sibling->setOrder(o - 1);
  }
  setOrder(now);
}

bool Slot::hasValidUuid() const { return NSUUID::isValidUUIDString(uuid()); }

std::string Slot::path() const { return hasValidUuid() ? Util::getPrivateDocsDir() + "/" + uuid() : std::string(); }

NSData Slot::loadLayerData(int index) const { return fileData(path(), std::to_string(index) + ".png"); }
NSData Slot::loadPrefsData() const { return fileData(path(), "settings.plist"); }
NSData Slot::loadStatsData() const { return fileData(path(), "stats"); }
NSData Slot::loadThumbnail() const { return fileData(path(), "thumbnail.jpg"); }

std::shared_ptr<IMSketchFileWriter> Slot::writerForSaving() const {
  if (!hasValidUuid()) {
    im_log("Not saving into sketch %s: its uuid is not valid", uuid().c_str());
    return nullptr;
  }
  return std::make_shared<IMSketchFileWriter>(path(), IMSketchFileWriter::kFormatFolder);
}

// The canvas's save shows its own alert when a member fails.
std::shared_ptr<SketchViewSlotWriter> Slot::sketchWriter() const {
  std::shared_ptr<IMSketchFileWriter> writer = writerForSaving();
  writer->setAlertsOnFailure(false);
  return writer;
}

uint64_t Slot::exportInkmoorFile(const std::string& path, const std::shared_ptr<NSProgress>& progress) const {
  return exportFolder(this->path(), path, progress);
}

uint64_t Slot::exportInkmoorFolder(const std::string& folder, const std::string& path,
                                   const std::shared_ptr<NSProgress>& progress) {
  return exportFolder(folder, path, progress);
}

std::shared_ptr<NSProgress> Slot::loadDataWithTypeIdentifier(
    const std::string&, std::function<void(const NSData& data, const NSErrorPtr& error)> completion) {
  auto progress = NSProgress::discreteProgressWithTotalUnitCount(100);
  progress->setCancellable(true);
  const std::string folder = path();
  const std::string file = NSTemporaryDirectory() + uuid() + ".inkmoor";
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), [folder, file, progress, completion] {
    if (exportFolder(folder, file, progress) > 0) {
      completion(ns_data_with_contents_of_file(file), nullptr);
    } else {
      completion(NSAny(), std::make_shared<NSError>("com.inkmoor", 0, "The sketch could not be exported"));
    }
  });
  return progress;
}
