#pragma once
// Internal to the context calls: a call on a null context does nothing
// (and logs), as the platform's do. The optional second argument is what a
// getter returns then.
#include "platform/base/im_log.h"

#define CG_CHECK_CONTEXT(c, ...)                   \
  do {                                             \
    if (!(c)) {                                    \
      im_log("%s: invalid context 0x0", __func__); \
      return __VA_ARGS__;                          \
    }                                              \
  } while (0)
