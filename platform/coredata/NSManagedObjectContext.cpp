// Pending changes in memory, written in one transaction. Inserts go parent
// first (a record's parent key must exist when it is written); a failed
// save rolls back and leaves keys and flags as they were.
#include "platform/coredata/NSManagedObjectContext.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/coredata/NSFetchedResultsController.h"
#include "platform/foundation/ns_string.h"

namespace {

int compareValues(const NSAny& a, const NSAny& b, bool localized) {
  if (a.isNil() || b.isNil()) return a.isNil() == b.isNil() ? 0 : (a.isNil() ? -1 : 1);
  if (a.isString() && b.isString()) {
    if (localized) return int(NSString::localizedStandardCompare(a.string(), b.string()));
    return a.string() < b.string() ? -1 : (a.string() == b.string() ? 0 : 1);
  }
  const double x = a.isDate() ? a.timeIntervalSinceReferenceDate() : a.doubleValue();
  const double y = b.isDate() ? b.timeIntervalSinceReferenceDate() : b.doubleValue();
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

NSManagedObjectContext::NSManagedObjectContext(std::shared_ptr<NSPersistentStoreCoordinator> coordinator)
    : coordinator_(std::move(coordinator)) {
  std::map<int64_t, std::shared_ptr<NSManagedObject>> byKey;
  std::vector<std::pair<std::shared_ptr<NSManagedObject>, int64_t>> parents;
  for (NSStoreRow& row : coordinator_->loadRows(nullptr)) {
    auto object = coordinator_->managedObjectModel().makeObject();
    object->values_ = row.values;
    object->pk_ = row.pk;
    adopt(object);
    byKey[row.pk] = object;
    parents.emplace_back(object, row.parent);
  }
  for (auto& [object, parent] : parents) {
    auto it = byKey.find(parent);
    if (it != byKey.end() && it->second != object) object->parent_ = it->second;
  }
}

NSManagedObjectContext::~NSManagedObjectContext() {
  for (const auto& o : objects_) o->context_ = nullptr;
  for (const auto& weak : controllers_)
    if (auto controller = weak.lock()) controller->contextWillGo();
}

void NSManagedObjectContext::adopt(const std::shared_ptr<NSManagedObject>& object) {
  object->context_ = this;
  object->serial_ = nextSerial_++;
  objects_.push_back(object);
}

std::shared_ptr<NSManagedObject> NSManagedObjectContext::insertNewObject() {
  auto object = coordinator_->managedObjectModel().makeObject();
  object->inserted_ = true;
  adopt(object);
  return object;
}

void NSManagedObjectContext::deleteObject(const std::shared_ptr<NSManagedObject>& object) {
  if (!object || object->context_ != this || object->deleted_) return;
  object->deleted_ = true;
  object->prepareForDeletion();
  for (const auto& child : object->childObjects()) deleteObject(child);
}

bool NSManagedObjectContext::hasChanges() const {
  return std::any_of(objects_.begin(), objects_.end(), [](const auto& o) { return o->hasChanges(); });
}

bool NSManagedObjectContext::insertPending(NSErrorPtr* error) {
  // Parents first: repeat until every pending insert has been written.
  for (bool progress = true; progress;) {
    progress = false;
    for (const auto& o : objects_) {
      if (!o->inserted_ || o->deleted_ || o->pk_) continue;
      if (o->parent_ && !o->parent_->pk_) continue;
      o->pk_ = coordinator_->insertRow(o->parent_ ? o->parent_->pk_ : 0, o->values_, error);
      if (!o->pk_) return false;
      progress = true;
    }
  }
  return true;
}

bool NSManagedObjectContext::writeChanges(NSErrorPtr* error) {
  if (!insertPending(error)) return false;
  for (const auto& o : objects_) {
    if (o->deleted_ && o->pk_ && !o->inserted_) {
      if (!coordinator_->deleteRow(o->pk_, error)) return false;
    } else if (o->changed_ && !o->deleted_) {
      const int64_t parent = o->parent_ && !o->parent_->deleted_ ? o->parent_->pk_ : 0;
      if (!coordinator_->updateRow(o->pk_, parent, o->values_, error)) return false;
    }
  }
  return true;
}

bool NSManagedObjectContext::save(NSErrorPtr* error) {
  if (!hasChanges()) return true;
  std::map<NSManagedObject*, int64_t> keys;
  for (const auto& o : objects_) keys[o.get()] = o->pk_;
  if (!coordinator_->begin(error) || !writeChanges(error) || !coordinator_->commit(error)) {
    coordinator_->rollback();
    for (const auto& o : objects_) o->pk_ = keys[o.get()];
    return false;
  }
  std::vector<std::shared_ptr<NSManagedObject>> kept;
  std::set<const NSManagedObject*> written;
  for (const auto& o : objects_) {
    if (o->hasChanges()) written.insert(o.get());
    if (o->deleted_) {
      o->context_ = nullptr;
      continue;
    }
    o->inserted_ = o->changed_ = false;
    kept.push_back(o);
  }
  objects_ = std::move(kept);
  std::vector<std::shared_ptr<NSFetchedResultsController>> alive;
  for (const auto& weak : controllers_)
    if (auto c = weak.lock()) alive.push_back(c);
  controllers_.assign(alive.begin(), alive.end());
  for (const auto& c : alive) c->contextDidSave(written);
  return true;
}

std::vector<std::shared_ptr<NSManagedObject>> NSManagedObjectContext::executeFetchRequest(const NSFetchRequest& request,
                                                                                          NSErrorPtr*) const {
  std::vector<std::shared_ptr<NSManagedObject>> out;
  for (const auto& o : objects_)
    if (!o->deleted_ && (!request.predicate || request.predicate(*o))) out.push_back(o);
  std::stable_sort(out.begin(), out.end(), [&request](const auto& a, const auto& b) {
    for (const NSSortDescriptor& s : request.sortDescriptors) {
      const int c = compareValues(a->values_[s.key], b->values_[s.key], s.localizedStandard);
      if (c != 0) return s.ascending ? c < 0 : c > 0;
    }
    return false;
  });
  if (request.fetchLimit && out.size() > request.fetchLimit) out.resize(request.fetchLimit);
  return out;
}

void NSManagedObjectContext::registerController(const std::shared_ptr<NSFetchedResultsController>& controller) {
  controllers_.push_back(controller);
}
