#pragma once
// What a fetch selects and how it orders: a predicate over records and
// sort descriptors. Without sort descriptors records come in store order
// (oldest first, unsaved ones last in insertion order).
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NSManagedObject;

struct NSSortDescriptor {
  std::string key;
  bool ascending = true;
  // Strings by the system's file-name order (numbers inside compared by
  // value, case ignored) instead of byte order.
  bool localizedStandard = false;
};

struct NSFetchRequest {
  std::function<bool(const NSManagedObject&)> predicate;  // empty: every record
  std::vector<NSSortDescriptor> sortDescriptors;
  size_t fetchLimit = 0;  // 0: no limit
};
