#pragma once
// Debug group names for command buffers and encoders. They are made on
// every frame, so the common printf forms (%d, %s and %%) are written
// here directly; any other conversion leaves the whole name to vsnprintf.
// Either way the result is what vsnprintf would write into `out`.
#include <cstdarg>
#include <cstddef>

inline constexpr size_t kGpuDebugLabelSize = 128;

// Writes the name into `out`, cut to kGpuDebugLabelSize - 1 characters
// and terminated. `args` is left for the caller to end.
void gpu_format_debug_label(char (&out)[kGpuDebugLabelSize], const char* fmt, va_list args);
