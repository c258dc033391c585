#pragma once
// A live fetch: after each save of its context it fetches again and, when
// the records or their order changed (or one of them was changed), tells
// its delegate, one report per changed record between will- and did-change.
// Reported moves are the fewest that explain the new order: records that
// kept their order relative to each other stay in place.
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/coredata/NSFetchRequest.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_index_path.h"

class NSManagedObject;
class NSManagedObjectContext;
class NSFetchedResultsController;

enum NSFetchedResultsChangeType {
  NSFetchedResultsChangeInsert = 1,
  NSFetchedResultsChangeDelete = 2,
  NSFetchedResultsChangeMove = 3,
  NSFetchedResultsChangeUpdate = 4,
};

class NSFetchedResultsControllerDelegate {
 public:
  virtual ~NSFetchedResultsControllerDelegate() = default;
  virtual void controllerWillChangeContent(NSFetchedResultsController&) {}
  // Paths are the record's before (`indexPath`: delete, move, update) and
  // after the change (`newIndexPath`: insert, move, update), in section 0.
  virtual void didChangeObject(NSFetchedResultsController&, const std::shared_ptr<NSManagedObject>& /*object*/,
                               std::optional<NSIndexPath> /*indexPath*/, NSFetchedResultsChangeType,
                               std::optional<NSIndexPath> /*newIndexPath*/) {}
  virtual void controllerDidChangeContent(NSFetchedResultsController& controller) = 0;
};

class NSFetchedResultsController : public std::enable_shared_from_this<NSFetchedResultsController> {
 public:
  static std::shared_ptr<NSFetchedResultsController> create(NSFetchRequest request, NSManagedObjectContext* context);

  // Fails (with an error) only without a context.
  bool performFetch(NSErrorPtr* error = nullptr);
  const std::vector<std::shared_ptr<NSManagedObject>>& fetchedObjects() const { return objects_; }
  const NSFetchRequest& fetchRequest() const { return request_; }
  void setDelegate(std::weak_ptr<NSFetchedResultsControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // Called by the context after a save, with the records it wrote.
  void contextDidSave(const std::set<const NSManagedObject*>& written);
  // Called by the context as it goes: later fetches fail with an error and
  // the last results stay.
  void contextWillGo() { context_ = nullptr; }

  NSFetchedResultsController(NSFetchRequest request, NSManagedObjectContext* context)
      : request_(std::move(request)), context_(context) {}

 private:
  void reportChanges(NSFetchedResultsControllerDelegate& delegate,
                     const std::vector<std::shared_ptr<NSManagedObject>>& previous,
                     const std::set<const NSManagedObject*>& written);

  NSFetchRequest request_;
  NSManagedObjectContext* context_;
  std::vector<std::shared_ptr<NSManagedObject>> objects_;
  bool fetched_ = false;
  std::weak_ptr<NSFetchedResultsControllerDelegate> delegate_;
};
