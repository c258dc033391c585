#include "sk/sk_time.h"

#include <chrono>

#include "platform/base/im_clock.h"

double sk_time() {
  auto clock = im_clock();
  if (clock->isVirtual()) return clock->now();
  constexpr double kReferenceDate = 978307200.0;  // 2001-01-01 in Unix seconds
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since_epoch).count() - kReferenceDate;
}
