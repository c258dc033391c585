#pragma once
// Engine assertions: always on, in every build. A failed check prints the
// function, the source file, the line and the expression, then aborts.

[[noreturn]] void im_assert_fail(const char* expr, const char* func, const char* file, int line);

#define IM_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : ::im_assert_fail(#expr, __func__, __FILE__, __LINE__))
