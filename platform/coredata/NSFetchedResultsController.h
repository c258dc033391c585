#pragma once
// A live fetch: after each save of its context it fetches again and, when
// the records or their order changed (or one of them was changed), tells
// its delegate.
#include <memory>
#include <set>
#include <vector>

#include "platform/coredata/NSFetchRequest.h"

class NSManagedObject;
class NSManagedObjectContext;
class NSFetchedResultsController;

class NSFetchedResultsControllerDelegate {
 public:
  virtual ~NSFetchedResultsControllerDelegate() = default;
  virtual void controllerWillChangeContent(NSFetchedResultsController&) {}
  virtual void controllerDidChangeContent(NSFetchedResultsController& controller) = 0;
};

class NSFetchedResultsController : public std::enable_shared_from_this<NSFetchedResultsController> {
 public:
  static std::shared_ptr<NSFetchedResultsController> create(NSFetchRequest request, NSManagedObjectContext* context);

  bool performFetch();
  const std::vector<std::shared_ptr<NSManagedObject>>& fetchedObjects() const { return objects_; }
  const NSFetchRequest& fetchRequest() const { return request_; }
  void setDelegate(std::weak_ptr<NSFetchedResultsControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // Called by the context after a save, with the records it wrote.
  void contextDidSave(const std::set<const NSManagedObject*>& written);

  NSFetchedResultsController(NSFetchRequest request, NSManagedObjectContext* context)
      : request_(std::move(request)), context_(context) {}

 private:
  NSFetchRequest request_;
  NSManagedObjectContext* context_;
  std::vector<std::shared_ptr<NSManagedObject>> objects_;
  bool fetched_ = false;
  std::weak_ptr<NSFetchedResultsControllerDelegate> delegate_;
};
