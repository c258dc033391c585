#pragma once
// The main thread of the live engine and the one queue through which other
// threads hand it work.
//
//   sk_thread_run([] { ... });   // any thread
//   sk_thread_run_flush();       // main thread: runs everything queued so far,
//                                // including jobs queued by the jobs it runs;
//                                // a flush from inside a job runs only jobs
//                                // queued after the outer flush took its own
#include <functional>

using sk_thread_job = std::function<void()>;

bool sk_thread_is_main();
void sk_thread_run(sk_thread_job job);
void sk_thread_run_flush();
// Names the calling thread (the name is formatted into 128 bytes; the
// platform may keep fewer characters).
void sk_thread_set_name(const char* format, ...) __attribute__((format(printf, 1, 2)));
