#pragma once
// The application's millisecond clock: seconds since it was started, in
// whole milliseconds. It reads the process clock of platform/base, so a
// virtual clock installed by a test drives it too.

// Starts the clock now (called once at launch; calling it again restarts it).
void clock_init();
// Seconds since clock_init (which the first call makes when nobody did),
// a whole number of milliseconds.
float clock_seconds();
