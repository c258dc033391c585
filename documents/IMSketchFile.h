#pragma once
// Read-only view of a single-file drawing (gzip or zlib compression
// allowed) that also interprets the per-layer settings: size, layer count,
// blend, opacity, visibility, names, layer PNGs and the thumbnail.
//
//   auto file = IMSketchFile::initWithFile(path);   // nullptr: not readable
//   for (unsigned i = 0; i < file->layerCount(); ++i) file->layerImageData(i);
//
// The layer count comes from the document and is never above kMaxLayers.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cg/cg_geometry.h"
#include "platform/foundation/ns_any.h"

class NSFileWrapper;

class IMSketchFile {
 public:
  // Most layers a drawing has; a larger stored count reads as this.
  static constexpr unsigned kMaxLayers = 256;

  static std::shared_ptr<IMSketchFile> initWithData(const NSData& data);
  // The file read whole; nullptr when missing or not a single-file drawing.
  static std::shared_ptr<IMSketchFile> initWithFile(const std::string& path);

  // False (and a log line when the settings are bad) when `data` is not a
  // single-file drawing with a readable "settings.plist".
  bool loadFromData(const NSData& data);

  CGSize canvasSize() const { return canvasSize_; }
  unsigned layerCount() const { return layerCount_; }
  const NSDictionary& settings() const { return settings_; }
  std::shared_ptr<NSFileWrapper> wrapper() const { return wrapper_; }

  // "BlendMode%d", 0 when absent.
  unsigned layerBlend(unsigned index) const;
  // "Opacity%d", 0 when absent.
  float layerOpacity(unsigned index) const;
  // "Visible%d"; when absent, layers 0-2 are visible and the rest hidden.
  bool layerVisible(unsigned index) const;
  // "Name%d" or nil.
  NSAny layerName(unsigned index) const;
  NSData layerImageData(unsigned index) const;
  // "thumbnail.jpg" when non-empty, else "thumbnail.png" when non-empty.
  NSData thumbnailData() const;

 private:
  NSData member(const std::string& name) const;
  NSAny layerValue(const char* key, unsigned index) const;

  NSDictionary settings_;
  std::shared_ptr<NSFileWrapper> wrapper_;
  unsigned layerCount_ = 0;
  CGSize canvasSize_{};
};
