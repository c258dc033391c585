// Localised-string tables: any bytes give a table or an error, never a crash.
#include <cstddef>
#include <cstdint>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_strings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ImLogCapture* quiet = new ImLogCapture();  // keep bad-input log lines off the console
  quiet->clear();
  NSAny table = ns_strings_table_parse(NSBytes(data, data + size));
  for (const auto& entry : table.dictionaryItems()) (void)entry.second.string().size();
  return 0;
}
