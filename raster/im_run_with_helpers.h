#pragma once
// Work shared by the calling thread and a few low-priority workers.
#include <cstddef>
#include <functional>

// Runs `work` on the calling thread and on up to `helpers` low-priority
// workers. Returns once the calling thread's run is over and every helper
// that started has finished; a helper that starts later returns at once,
// without touching `work` (nothing is left by then), so the caller never
// sleeps waiting for a worker that was slow to wake.
void im_run_with_helpers(const std::function<void()>& work, size_t helpers);
