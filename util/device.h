#pragma once
// What device the application runs on and how much it may spend: the
// model (from a built-in table keyed by the machine identifier such as
// "iPad13,8"), pencil support, memory, the layer limit of a canvas, the
// undo history limits, the processor count and the process's memory use.
#include <cstdint>
#include <string>

#include "platform/foundation/ns_any.h"

// The memory use of the process, in bytes; all zero when it cannot be read.
struct task_memory_info_s {
  uint64_t remaining;      // what the process may still allocate
  uint64_t resident;       // resident size
  uint64_t resident_peak;  // peak resident size
};

// The table row (0..72) of this device, or -1 when it is not in the table.
// A found row is kept for the process.
int device_table_index();
// True on a tablet whose row takes either pencil generation, or on a tablet
// not in the table; false on every other idiom.
bool device_supports_pencil();
// The row takes the second-generation pencil; true when not in the table.
bool device_supports_pencil2();
// Installed memory in MB from the table; else the memory the system
// reports for the process, rounded to MB.
int device_memory_mb();
// Layers allowed on a canvas of width x height pixels, 1..256 (256 when
// the user default "no_layer_limits" is set).
int max_layer_count(int32_t width, int32_t height);
// Bytes of layer pixels the device may hold: the layers override when one is
// set, else a quarter of the device memory (the budget max_layer_count
// shares out).
uint64_t layer_memory_budget();
// Whether a drawing of width x height pixels can be opened on this device:
// both sides from 1 to the device's texture limit, and one layer of it (4
// bytes a pixel) within layer_memory_budget(). Documents declaring more are
// refused before anything is decoded for them.
bool canvas_fits_device(int64_t width, int64_t height);
// Whether a drawing's settings dictionary describes a canvas this device can
// open: "Width" or "Height" missing (the screen's size is taken), or
// both numbers that canvas_fits_device accepts.
bool settings_canvas_fits_device(const NSAny& settings);
// The undo history's resident and total budgets in MB.
void history_memory_limits(int* resident_mb, int* total_mb);
// MB for layers, resident undo data and the whole undo history; 0 (or a
// negative value) = none.
void set_memory_overrides(int layers_mb, int resident_mb, int total_mb);
// The budgets of "Budgets.json" (an object keyed by the device memory in MB
// as a decimal string): when it has an entry for this device, its
// "layers_mb", "undo_resident_mb" and "undo_total_mb" (defaults memory / 4,
// / 32 and / 8) become the memory overrides; a field that is there but not
// a positive whole number leaves its limit as it was. True when an entry
// applied.
bool apply_memory_budgets(const NSDictionary& budgets);
int cpu_count();
// The machine identifier ("iPad13,8").
std::string device_machine_string();
task_memory_info_s task_memory_info();

// Forgets the found row, the processor count and the overrides, so that a
// new device profile is read (tests).
void device_reset();
