#pragma once
// A sketch folder as an off-screen canvas reads it: the uuid and the folder
// path are copied from the slot record once, on the main thread, so the
// canvas's loading queue never touches the library's records.
#include <memory>
#include <string>

#include "canvas/SketchViewSlot.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_string.h"

class SkSlotFolderSource : public SketchViewSlot {
 public:
  SkSlotFolderSource(std::string uuid, std::string folder) : uuid_(std::move(uuid)), folder_(std::move(folder)) {}
  std::string uuid() const override { return uuid_; }
  void setChanged(const NSAny&) override {}
  std::shared_ptr<SketchViewSlotWriter> sketchWriter() const override { return nullptr; }
  NSData loadLayerData(int index) const override { return file(std::to_string(index) + ".png"); }
  NSData loadPrefsData() const override { return file("settings.plist"); }
  NSData loadStatsData() const override { return file("stats"); }

 private:
  NSData file(const std::string& name) const {
    if (folder_.empty()) return NSAny();
    return ns_data_with_contents_of_file(NSString::stringByAppendingPathComponent(folder_, name));
  }
  std::string uuid_, folder_;
};
