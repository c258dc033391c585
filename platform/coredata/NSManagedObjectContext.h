#pragma once
// The context of the record stand-in, bound to one thread (the main queue
// in the application). It loads every record of the store when made, keeps
// inserts, changes and deletions pending, and writes them in one
// transaction on `save`; fetches see pending changes. Deleting a record
// deletes its children too (each told through prepareForDeletion, after
// its parent is marked). After a save, the fetched-results controllers of
// the context refetch and tell their delegates when their results changed.
#include <memory>
#include <vector>

#include "platform/coredata/NSFetchRequest.h"
#include "platform/coredata/NSManagedObject.h"
#include "platform/coredata/NSPersistentStoreCoordinator.h"

class NSFetchedResultsController;

class NSManagedObjectContext {
 public:
  explicit NSManagedObjectContext(std::shared_ptr<NSPersistentStoreCoordinator> coordinator);
  // Records and live fetches still held elsewhere are left without a context.
  ~NSManagedObjectContext();
  NSManagedObjectContext(const NSManagedObjectContext&) = delete;
  NSManagedObjectContext& operator=(const NSManagedObjectContext&) = delete;

  std::shared_ptr<NSPersistentStoreCoordinator> persistentStoreCoordinator() const { return coordinator_; }

  // A new record of the model's entity, pending until saved.
  std::shared_ptr<NSManagedObject> insertNewObject();
  void deleteObject(const std::shared_ptr<NSManagedObject>& object);
  bool hasChanges() const;
  // Writes every pending change in one transaction; on failure nothing is
  // written and the changes stay pending.
  bool save(NSErrorPtr* error = nullptr);

  std::vector<std::shared_ptr<NSManagedObject>> executeFetchRequest(const NSFetchRequest& request,
                                                                    NSErrorPtr* error = nullptr) const;

  void registerController(const std::shared_ptr<NSFetchedResultsController>& controller);

 private:
  friend class NSManagedObject;
  void adopt(const std::shared_ptr<NSManagedObject>& object);
  bool writeChanges(NSErrorPtr* error);
  bool insertPending(NSErrorPtr* error);

  std::shared_ptr<NSPersistentStoreCoordinator> coordinator_;
  std::vector<std::shared_ptr<NSManagedObject>> objects_;  // saved and pending, by age
  std::vector<std::weak_ptr<NSFetchedResultsController>> controllers_;
  uint64_t nextSerial_ = 1;
};
