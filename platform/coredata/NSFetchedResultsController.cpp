// Refetch after every save of the context; the delegate hears of it when
// the result list differs or one of its records was written in that save.
// Records kept in both lists stay in place along the longest run that kept
// its relative order; every other kept record is reported moved.
#include "platform/coredata/NSFetchedResultsController.h"

#include <algorithm>
#include <map>

#include "platform/coredata/NSManagedObjectContext.h"

namespace {

using Objects = std::vector<std::shared_ptr<NSManagedObject>>;

NSIndexPath pathAt(size_t index) { return NSIndexPath::indexPathForRow(static_cast<long>(index), 0); }

// For each entry of `values`, whether it belongs to one longest strictly
// increasing subsequence (patience sorting with back links).
std::vector<bool> longestIncreasingRun(const std::vector<size_t>& values) {
  std::vector<size_t> tails, back(values.size(), SIZE_MAX);
  for (size_t i = 0; i < values.size(); ++i) {
    auto at = std::lower_bound(tails.begin(), tails.end(), i,
                               [&values](size_t t, size_t cur) { return values[t] < values[cur]; });
    if (at != tails.begin()) back[i] = *(at - 1);
    if (at == tails.end())
      tails.push_back(i);
    else
      *at = i;
  }
  std::vector<bool> in(values.size(), false);
  for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = back[i]) in[i] = true;
  return in;
}

}  // namespace

std::shared_ptr<NSFetchedResultsController> NSFetchedResultsController::create(NSFetchRequest request,
                                                                               NSManagedObjectContext* context) {
  auto controller = std::make_shared<NSFetchedResultsController>(std::move(request), context);
  if (context) context->registerController(controller);
  return controller;
}

bool NSFetchedResultsController::performFetch(NSErrorPtr* error) {
  if (!context_) {
    if (error) *error = NSError::errorWithDomain("NSCocoaErrorDomain", 134060, "The fetch has no context.");
    return false;
  }
  objects_ = context_->executeFetchRequest(request_, error);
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
  const Objects previous = std::move(objects_);
  objects_ = std::move(fresh);  // the reports already see the new list
  if (!delegate) return;
  reportChanges(*delegate, previous, written);
  delegate->controllerDidChangeContent(*this);
}

void NSFetchedResultsController::reportChanges(NSFetchedResultsControllerDelegate& delegate,
                                               const Objects& previous,
                                               const std::set<const NSManagedObject*>& written) {
  const Objects& fresh = objects_;
  std::map<const NSManagedObject*, size_t> before;
  for (size_t i = 0; i < previous.size(); ++i) before[previous[i].get()] = i;
  std::map<const NSManagedObject*, size_t> after;
  for (size_t i = 0; i < fresh.size(); ++i) after[fresh[i].get()] = i;

  for (size_t i = 0; i < previous.size(); ++i)
    if (!after.count(previous[i].get()))
      delegate.didChangeObject(*this, previous[i], pathAt(i), NSFetchedResultsChangeDelete, std::nullopt);

  std::vector<size_t> keptOldIndex, keptNewIndex;
  for (size_t i = 0; i < fresh.size(); ++i) {
    auto found = before.find(fresh[i].get());
    if (found == before.end()) {
      delegate.didChangeObject(*this, fresh[i], std::nullopt, NSFetchedResultsChangeInsert, pathAt(i));
      continue;
    }
    keptOldIndex.push_back(found->second);
    keptNewIndex.push_back(i);
  }
  const std::vector<bool> stays = longestIncreasingRun(keptOldIndex);
  for (size_t k = 0; k < keptNewIndex.size(); ++k) {
    const auto& object = fresh[keptNewIndex[k]];
    if (!stays[k])
      delegate.didChangeObject(*this, object, pathAt(keptOldIndex[k]), NSFetchedResultsChangeMove,
                               pathAt(keptNewIndex[k]));
    else if (written.count(object.get()))
      delegate.didChangeObject(*this, object, pathAt(keptOldIndex[k]), NSFetchedResultsChangeUpdate,
                               pathAt(keptNewIndex[k]));
  }
}
