#include "util/device_facts.h"

#include "platform/base/im_thread.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_user_defaults.h"

std::string device_facts_machine() { return im_device_profile().model; }

device_idiom device_facts_idiom() {
  switch (im_device_profile().idiom) {
    case ImDeviceIdiom::Pad: return DEVICE_IDIOM_PAD;
    case ImDeviceIdiom::Phone: return DEVICE_IDIOM_PHONE;
    default: return DEVICE_IDIOM_UNKNOWN;
  }
}

// The memory of the device the application runs as; what the machine
// could still give when the profile does not say.
uint64_t device_facts_memory_bytes() {
  const uint64_t memory = im_device_profile().physicalMemory;
  return memory ? memory : im_process_memory().available;
}

int device_facts_cpu_count() {
  const int n = im_device_profile().processorCount;
  return n > 0 ? n : static_cast<int>(im_cpu_count());
}

double device_facts_screen_scale() { return im_device_profile().screenScale; }

bool device_facts_no_layer_limits() {
  return NSUserDefaults::standardUserDefaults()->boolForKey("no_layer_limits");
}
