// Refetch after every save of the context; the delegate hears of it when
// the result list differs or one of its records was written in that save.
#include "platform/coredata/NSFetchedResultsController.h"

#include "platform/coredata/NSManagedObjectContext.h"

std::shared_ptr<NSFetchedResultsController> NSFetchedResultsController::create(NSFetchRequest request,
                                                                               NSManagedObjectContext* context) {
  auto controller = std::make_shared<NSFetchedResultsController>(std::move(request), context);
  if (context) context->registerController(controller);
  return controller;
}

bool NSFetchedResultsController::performFetch() {
  if (!context_) return false;
  objects_ = context_->executeFetchRequest(request_);
  fetched_ = true;
  return true;
}

void NSFetchedResultsController::contextDidSave(const std::set<const NSManagedObject*>& written) {
  if (!fetched_ || !context_) return;
  auto fresh = context_->executeFetchRequest(request_);
  bool changed = fresh != objects_;
  for (size_t i = 0; i < fresh.size() && !changed; ++i) changed = written.count(fresh[i].get()) != 0;
  if (!changed) return;
  auto delegate = delegate_.lock();
  if (delegate) delegate->controllerWillChangeContent(*this);
  objects_ = std::move(fresh);
  if (delegate) delegate->controllerDidChangeContent(*this);
}
