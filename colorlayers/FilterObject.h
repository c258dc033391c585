#pragma once
// One filter the filter editor installs: either one of the program's own
// processor filters (IMFilter, which filters a whole layer image) or a
// filter of the image-filter framework (a built-in by name, or one of the
// program's own framework filters). Both are set and read by key.
#include <memory>
#include <string>

#include "colorlayers/IMFilter.h"
#include "platform/coreimage/CIFilter.h"

struct FilterObject {
  std::shared_ptr<IMFilter> processor;
  CIFilterRef image;

  bool isProcessor() const { return processor != nullptr; }
  // The framework filter's registered name; "" for a processor filter.
  std::string name() const { return image ? image->name() : std::string(); }
  NSAny attributes() const { return processor ? processor->attributes() : image ? image->attributes() : NSAny(); }
  void setDefaults() {
    if (processor) processor->setDefaults();
    if (image) image->setDefaults();
  }
  void setValue(const NSAny& value, const std::string& key) {
    if (processor) processor->setValue(value, key);
    if (image) image->setValue(value, key);
  }
  NSAny valueForKey(const std::string& key) const {
    return processor ? processor->valueForKey(key) : image ? image->valueForKey(key) : NSAny();
  }
};
