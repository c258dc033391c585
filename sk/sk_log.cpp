#include "sk/sk_log.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "platform/base/im_log.h"

void sk_log(int level, const char* format, ...) {
  (void)level;
  char line[1024];
  va_list args;
  va_start(args, format);
  va_list retry;
  va_copy(retry, args);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n >= 0) {
    im_log("%s", line);
  } else {
    constexpr size_t kLong = 16384;
    std::unique_ptr<char[]> big(new char[kLong]);
    big[0] = '\0';
    if (std::vsnprintf(big.get(), kLong, format, retry) < 0) big[0] = '\0';
    im_log("%s", big.get());
  }
  va_end(retry);
}
