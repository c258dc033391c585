#pragma once
// Which thread is the main one: the thread that started the process (or,
// once it runs, the thread that runs the main run loop); and how many CPUs
// the process may run on.

bool im_is_main_thread();
// Declares the calling thread the main thread.
void im_set_main_thread();

// The CPUs this process may run on (its affinity mask, which a container or
// `taskset` may make smaller than the machine), at least 1. Pools size
// themselves by it: more threads than CPUs only take turns.
unsigned im_cpu_count();
