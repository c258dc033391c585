#pragma once
// The main run loop: it serves the main queue and the timers. The
// application runs it on its main thread; tests drain it, or run it until a
// condition holds. Under a virtual clock, a run that has nothing else to do
// moves the clock to the next timer instead of sleeping.
#include <functional>

// Runs until im_run_loop_stop(). The calling thread becomes the main thread.
void im_run_loop_run();
// Asks a running loop to return (from any thread).
void im_run_loop_stop();
// Runs every main-queue block that is ready (including blocks they queue)
// and every timer that is due; returns how many blocks and timers ran.
size_t im_run_loop_drain();
// Runs the loop until `condition` holds or `timeout` seconds passed on the
// process clock; returns whether the condition held.
bool im_run_loop_run_until(const std::function<bool()>& condition, double timeout);
// Runs the loop for `seconds` of the process clock.
void im_run_loop_run_for(double seconds);
// Waits up to `timeout` seconds until the worker queues hold no queued or
// running work; returns whether they did. Called before main returns, so
// no background job outlives the objects it uses.
bool im_dispatch_wait_idle(double timeout);
// For an outer event loop that serves this one on the main thread (the
// desktop window's): `hook` runs, on any thread, whenever work arrives;
// the loop then drains. Empty to remove.
void im_run_loop_set_wake_hook(std::function<void()> hook);
// Seconds until the next work is due: 0 when blocks are ready, the time to
// the next timer, negative when nothing is waiting.
double im_run_loop_seconds_to_next_work();
