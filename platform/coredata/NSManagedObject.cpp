// Attribute storage and change marking of one record.
#include "platform/coredata/NSManagedObject.h"

#include "platform/coredata/NSManagedObjectContext.h"

NSAny NSManagedObject::valueForKey(const std::string& key) const { return values_[key]; }

void NSManagedObject::markChanged() {
  if (!inserted_) changed_ = true;
}

void NSManagedObject::setValueForKey(const NSAny& value, const std::string& key) {
  if (values_[key] == value && values_[key].kind() == value.kind()) return;
  values_.setObject(value, key);
  markChanged();
}

void NSManagedObject::setParentObject(std::shared_ptr<NSManagedObject> parent) {
  if (parent == parent_) return;
  parent_ = std::move(parent);
  markChanged();
}

std::vector<std::shared_ptr<NSManagedObject>> NSManagedObject::childObjects() const {
  if (!context_) return {};
  NSFetchRequest request;
  const NSManagedObject* self = this;
  request.predicate = [self](const NSManagedObject& o) { return o.parent_.get() == self; };
  return context_->executeFetchRequest(request);
}
