#include "platform/foundation/ns_date.h"

#include <chrono>

#include "platform/base/im_clock.h"

double NSDate::timeIntervalSince1970() {
  auto clock = im_clock();
  if (clock && clock->isVirtual()) return kVirtualEpoch1970 + clock->now();
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count();
}

NSComparisonResult NSDate::compare(const NSAny& a, const NSAny& b) {
  double x = a.timeIntervalSinceReferenceDate(), y = b.timeIntervalSinceReferenceDate();
  return x < y ? NSOrderedAscending : x > y ? NSOrderedDescending : NSOrderedSame;
}
