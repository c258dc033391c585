// Fuzz target: a comment's date as the service sends it, read with the
// TV's fixed format and with one holding quoted text. A date read back is
// written out again as the same text, once its fields are in range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/im_assert.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_date_formatters.h"
#include "platform/foundation/ns_formatters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  NSDateFormatter plain;
  plain.setDateFormat("yyyy-MM-dd HH:mm:ss");
  NSDateFormatter quoted;
  quoted.setTimeZoneSecondsFromGMT(-18000);
  quoted.setDateFormat("dd.MM.yyyy 'at' HH:mm");
  for (NSDateFormatter* f : {&plain, &quoted}) {
    const NSAny date = f->dateFromString(text);
    if (date.isNil()) continue;
    IM_ASSERT(date.isDate());
    const NSAny again = f->dateFromString(f->stringFromDate(date));
    IM_ASSERT(again.isDate() && again.timeIntervalSince1970() == date.timeIntervalSince1970());
    (void)NSRelativeDateTimeFormatter::localizedStringForDate(date, NSDate::date());
  }
  return 0;
}
