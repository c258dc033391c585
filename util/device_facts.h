#pragma once
// The facts about the device that the device helpers read, gathered from
// the platform in one place.
#include <cstdint>
#include <string>

enum device_idiom { DEVICE_IDIOM_UNKNOWN, DEVICE_IDIOM_PHONE, DEVICE_IDIOM_PAD };

// The machine identifier ("iPad13,8").
std::string device_facts_machine();
// The user-interface idiom; unknown when the device cannot report it.
device_idiom device_facts_idiom();
// The memory the system gives the process, in bytes.
uint64_t device_facts_memory_bytes();
int device_facts_cpu_count();
// The main screen's scale.
double device_facts_screen_scale();
// The user default "no_layer_limits".
bool device_facts_no_layer_limits();
