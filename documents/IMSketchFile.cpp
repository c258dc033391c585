// The older read-only accessor of single-file drawings. Settings are read
// from "settings.plist" as stored (no unwrapping of a data root).
#include "documents/IMSketchFile.h"

#include <algorithm>

#include "documents/IMSketchFileReader.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_file_wrapper.h"
#include "platform/foundation/ns_property_list.h"

std::shared_ptr<IMSketchFile> IMSketchFile::initWithData(const NSData& data) {
  auto file = std::make_shared<IMSketchFile>();
  return file->loadFromData(data) ? file : nullptr;
}

std::shared_ptr<IMSketchFile> IMSketchFile::initWithFile(const std::string& path) {
  const NSData data = ns_data_with_contents_of_file(path);
  return data.isData() ? initWithData(data) : nullptr;
}

bool IMSketchFile::loadFromData(const NSData& data) {
  auto wrapper = IMSketchFileReader::wrapperFromBytes(data);
  if (!wrapper) return false;
  NSErrorPtr error;
  const NSData plist = wrapper->regularFileContentsOfChild("settings.plist");
  const NSDictionary settings = NSPropertyListSerialization::propertyListWithData(plist, 0, nullptr, &error);
  if (!settings.isDictionary()) {
    im_log("Error reading sketch settings: %s",
           error ? error->localizedDescription().c_str() : "the settings are not a dictionary");
    return false;
  }
  if (settings["Width"] && settings["Height"])
    canvasSize_ = {double(settings["Width"].unsignedLongLongValue()), double(settings["Height"].unsignedLongLongValue())};
  uint64_t count = settings["LayerCount"].unsignedLongLongValue();
  if (count == 0 && settings["MaxLayers"]) count = settings["MaxLayers"].unsignedLongLongValue();
  layerCount_ = unsigned(std::min<uint64_t>(count, kMaxLayers));
  settings_ = settings;
  wrapper_ = wrapper;
  return true;
}

NSAny IMSketchFile::layerValue(const char* key, unsigned index) const {
  return settings_[std::string(key) + std::to_string(index)];
}

unsigned IMSketchFile::layerBlend(unsigned index) const {
  return unsigned(layerValue("BlendMode", index).unsignedLongLongValue());
}

float IMSketchFile::layerOpacity(unsigned index) const { return layerValue("Opacity", index).floatValue(); }

bool IMSketchFile::layerVisible(unsigned index) const {
  const NSAny visible = layerValue("Visible", index);
  return visible ? visible.boolValue() : index < 3;
}

NSAny IMSketchFile::layerName(unsigned index) const {
  const NSAny name = layerValue("Name", index);
  return name.isString() ? name : NSAny();
}

NSData IMSketchFile::member(const std::string& name) const {
  return wrapper_ ? wrapper_->regularFileContentsOfChild(name) : NSAny();
}

NSData IMSketchFile::layerImageData(unsigned index) const { return member(std::to_string(index) + ".png"); }

NSData IMSketchFile::thumbnailData() const {
  const NSData jpg = member("thumbnail.jpg");
  if (jpg.length() > 0) return jpg;
  const NSData png = member("thumbnail.png");
  return png.length() > 0 ? png : NSAny();
}
