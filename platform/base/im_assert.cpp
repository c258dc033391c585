#include "platform/base/im_assert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// The report names the source file without its folders, as the engine's
// messages do.
const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}
}  // namespace

void im_assert_fail(const char* expr, const char* func, const char* file, int line) {
  std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.\n", expr, func,
               base_name(file), line);
  std::fflush(stderr);
  std::abort();
}
