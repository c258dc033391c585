#include "util/device.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <string>

#include "platform/foundation/im_device.h"

#include "util/device_facts.h"
#include "util/device_table.h"
#include "util/json_get.h"

namespace {

// Process-wide state; read and written on the main thread (a race would
// only repeat a lookup).
std::atomic<int> g_device_row{-1};
std::atomic<int> g_cpu_count{0};
std::atomic<int> g_layers_mb{0};
std::atomic<int> g_undo_total_mb{0};
std::atomic<int> g_undo_resident_mb{0};

constexpr int kMaxLayers = 256;
// The machine identifier is read into a 32-byte buffer.
constexpr size_t kMachineBufferSize = 32;

const device_table_row* device_row() {
  const int row = device_table_index();
  return row >= 0 ? &device_table[row] : nullptr;
}

int layers_for_budget(uint64_t device_mb, uint64_t layer_bytes) {
  const int layers_mb = g_layers_mb.load();
  if (layers_mb <= 0) return static_cast<int>((device_mb << 20) / layer_bytes / 4);
  const uint64_t budget = static_cast<uint64_t>(layers_mb) << 20;
  // Less than two and a half layers: one layer.
  if (budget * 2 < layer_bytes * 5) return 1;
  return static_cast<int>((budget - 3 * layer_bytes + layer_bytes / 2) / layer_bytes);
}

}  // namespace

int device_table_index() {
  const int found = g_device_row.load();
  if (found >= 0) return found;
  std::string machine = device_machine_string();
  if (machine.size() >= kMachineBufferSize) machine.resize(kMachineBufferSize - 1);
  const int row = device_table_find(machine.c_str());
  if (row >= 0) g_device_row.store(row);
  return row;
}

bool device_supports_pencil() {
  if (device_facts_idiom() != DEVICE_IDIOM_PAD) return false;
  const device_table_row* row = device_row();
  return !row || (row->flags & (DEVICE_FLAG_PENCIL | DEVICE_FLAG_PENCIL2)) != 0;
}

bool device_supports_pencil2() {
  const device_table_row* row = device_row();
  return !row || (row->flags & DEVICE_FLAG_PENCIL2) != 0;
}

int device_memory_mb() {
  if (const device_table_row* row = device_row()) return row->memory_mb;
  const uint64_t bytes = device_facts_memory_bytes();
  return static_cast<int>(((bytes + 512) / 1024 + 512) / 1024);
}

int max_layer_count(int32_t width, int32_t height) {
  if (device_facts_no_layer_limits() || width <= 0 || height <= 0) return kMaxLayers;
  const uint64_t layer_bytes = 4ull * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  int n = layers_for_budget(static_cast<uint64_t>(device_memory_mb()), layer_bytes);
  const bool standard_canvas = (width == 1536 && height == 2048) || (width == 2048 && height == 1536);
  if (standard_canvas && cpu_count() > 1) n = std::max(n, 10);
  return std::clamp(n, 1, kMaxLayers);
}

uint64_t layer_memory_budget() {
  const int layers_mb = g_layers_mb.load();
  const uint64_t mb = layers_mb > 0 ? uint64_t(layers_mb) : uint64_t(device_memory_mb()) / 4;
  return mb << 20;
}

bool canvas_fits_device(int64_t width, int64_t height) {
  const int64_t side = std::max(im_device_profile().maxTextureSize, 1024);
  if (width < 1 || height < 1 || width > side || height > side) return false;
  return 4 * uint64_t(width) * uint64_t(height) <= layer_memory_budget();
}

bool settings_canvas_fits_device(const NSAny& settings) {
  if (!settings.isDictionary()) return true;  // no settings: nothing is sized from them
  const NSAny width = settings["Width"], height = settings["Height"];
  if (width.isNil() || height.isNil()) return true;  // the screen's size is taken
  if (!width.isNumber() || !height.isNumber()) return false;
  const double w = width.doubleValue(), h = height.doubleValue();
  return w >= 1 && h >= 1 && w <= 1e9 && h <= 1e9 && canvas_fits_device(int64_t(w), int64_t(h));
}

void history_memory_limits(int* resident_mb, int* total_mb) {
  const int total_override = g_undo_total_mb.load(), resident_override = g_undo_resident_mb.load();
  const int total = total_override > 0 ? total_override : (device_facts_screen_scale() > 1 ? 48 : 32);
  const int resident = resident_override > 0 ? resident_override : total / 4;
  *resident_mb = resident;
  *total_mb = total;
}

void set_memory_overrides(int layers_mb, int resident_mb, int total_mb) {
  g_layers_mb.store(layers_mb);
  g_undo_resident_mb.store(resident_mb);
  g_undo_total_mb.store(total_mb);
}

namespace {

// A budget's field: missing gives `fallback`; a whole number from 1 to
// INT_MAX is taken; anything else (text, a fraction, zero, a negative or
// too large number, true) leaves the limit at `current`.
int budget_field(const NSDictionary& entry, const char* key, int fallback, int current) {
  const NSAny v = entry.objectForKey(key);
  if (v.isNil()) return fallback;
  if (v.isInteger() && !v.isUnsignedInteger()) {
    const long long n = v.longLongValue();
    return n >= 1 && n <= INT_MAX ? static_cast<int>(n) : current;
  }
  if (v.isInteger()) {
    const unsigned long long n = v.unsignedLongLongValue();
    return n >= 1 && n <= INT_MAX ? static_cast<int>(n) : current;
  }
  if (v.isFloat()) {
    const double d = v.doubleValue();
    return d >= 1 && d <= INT_MAX && d == std::floor(d) ? static_cast<int>(d) : current;
  }
  return current;
}

}  // namespace

bool apply_memory_budgets(const NSDictionary& budgets) {
  const int memory = device_memory_mb();
  const NSDictionary entry = json_get_dictionary(budgets, std::to_string(memory));
  if (!entry.isDictionary()) return false;
  set_memory_overrides(budget_field(entry, "layers_mb", memory / 4, g_layers_mb.load()),
                       budget_field(entry, "undo_resident_mb", memory / 32, g_undo_resident_mb.load()),
                       budget_field(entry, "undo_total_mb", memory / 8, g_undo_total_mb.load()));
  return true;
}

int cpu_count() {
  int n = g_cpu_count.load();
  if (n == 0) {
    n = device_facts_cpu_count();
    g_cpu_count.store(n);
  }
  return n;
}

std::string device_machine_string() { return device_facts_machine(); }

task_memory_info_s task_memory_info() {
  const ImProcessMemory m = im_process_memory();
  return task_memory_info_s{m.available, m.resident, m.peakResident};
}

void device_reset() {
  g_device_row.store(-1);
  g_cpu_count.store(0);
  set_memory_overrides(0, 0, 0);
}
