#pragma once
// One record of the store stand-in: attribute values by key, the parent
// record, and the state the context keeps (inserted, changed, deleted).
// Subclasses give typed accessors and may override prepareForDeletion,
// which the context calls when the record is deleted (the parent is then
// already marked when it goes too).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_any.h"

class NSManagedObjectContext;

class NSManagedObject : public std::enable_shared_from_this<NSManagedObject> {
 public:
  virtual ~NSManagedObject() = default;

  NSAny valueForKey(const std::string& key) const;
  void setValueForKey(const NSAny& value, const std::string& key);
  std::shared_ptr<NSManagedObject> parentObject() const { return parent_; }
  void setParentObject(std::shared_ptr<NSManagedObject> parent);
  // Records whose parent is this one (pending changes included), by age.
  std::vector<std::shared_ptr<NSManagedObject>> childObjects() const;

  NSManagedObjectContext* managedObjectContext() const { return context_; }
  bool isDeleted() const { return deleted_; }
  bool isInserted() const { return inserted_; }
  bool hasChanges() const { return inserted_ || changed_ || deleted_; }
  // The store's key; 0 until the record is first saved.
  int64_t primaryKey() const { return pk_; }

  virtual void prepareForDeletion() {}

 private:
  friend class NSManagedObjectContext;
  void markChanged();

  NSAny values_ = NSAny::dictionary();
  std::shared_ptr<NSManagedObject> parent_;
  NSManagedObjectContext* context_ = nullptr;
  int64_t pk_ = 0;
  uint64_t serial_ = 0;  // insertion order among records of the context
  bool inserted_ = false, changed_ = false, deleted_ = false;
};
