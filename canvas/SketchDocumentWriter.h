#pragma once
// How the canvas writes a single-file document without knowing the
// container format: the documents library registers a factory at start-up
// (IMSketchFileExport::connectCanvas); without one the canvas cannot
// export and says so. A writer builds the file aside and puts it at its
// path only in finish(), so an abandoned writer leaves the path untouched.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"

class SketchDocumentWriter {
 public:
  virtual ~SketchDocumentWriter() = default;
  // Whether layer images are stored top row first.
  virtual bool yDown() const = 0;
  virtual void writeLayerIndex(int index, const NSData& data) = 0;
  // False when the settings cannot be encoded.
  virtual bool writeSettings(const NSDictionary& settings) = 0;
  virtual void writeStats(const NSData& data) = 0;
  virtual void writeThumbnail(const NSData& data) = 0;
  // True when the whole file was written and now stands at the path.
  virtual bool finish() = 0;

  using Factory = std::function<std::unique_ptr<SketchDocumentWriter>(const std::string& path)>;
  // The single-file writer factory; empty until registered.
  static Factory& singleFileFactory() {
    static Factory factory;
    return factory;
  }
};
