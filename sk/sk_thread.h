#pragma once
// The main thread of the live engine and the one queue through which other
// threads hand it work.
//
//   sk_thread_run([] { ... });   // any thread
//   sk_thread_run_flush();       // main thread: runs everything queued so far,
//                                // including jobs queued by the jobs it runs;
//                                // a flush from inside a job runs only jobs
//                                // queued after the outer flush took its own
//   sk_thread_set_main_loop_wakes(true);  // main thread, an app's loop: a
//                                // queued job wakes the main run loop, which
//                                // runs the queue at once
#include <functional>

using sk_thread_job = std::function<void()>;

bool sk_thread_is_main();
void sk_thread_run(sk_thread_job job);
void sk_thread_run_flush();
// Main thread. On: every job queued wakes the main run loop, which then runs
// the queue (a flush and nothing else) as it would at the start of the next
// state update; one wake stands for any number of jobs queued before it runs.
// For an app whose loop updates its states on a timer of the run loop: work
// other threads hand over (a device joining a host, a frame from the network)
// runs as it arrives, while the updates, and so the frames, keep the timer's
// cadence. Off (the default): jobs wait for the next flush.
void sk_thread_set_main_loop_wakes(bool on);
// Names the calling thread (the name is formatted into 128 bytes; the
// platform may keep fewer characters).
void sk_thread_set_name(const char* format, ...) __attribute__((format(printf, 1, 2)));
