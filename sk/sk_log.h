#pragma once
// The live engine's log: printf-style lines into the system log. A line is
// formatted into 1024 bytes (so cut to its first 1023 characters); if the
// formatting itself fails it is tried once more in 16384 bytes. The level
// (callers pass 0, 1 or 2) is accepted and every line is written. Lines carry
// their own trailing newline.

void sk_log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
