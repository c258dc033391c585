#include "documents/IMSketchFileExport.h"

#include "canvas/SketchDocumentWriter.h"
#include "documents/IMSketchFileWriter.h"

namespace {

class SingleFileWriter : public SketchDocumentWriter {
 public:
  explicit SingleFileWriter(const std::string& path) : writer_(path, IMSketchFileWriter::kFormatFile) {}
  bool yDown() const override { return writer_.yDown(); }
  void writeLayerIndex(int index, const NSData& data) override { writer_.writeLayerIndex(index, data); }
  bool writeSettings(const NSDictionary& settings) override { return writer_.writeSettings(settings); }
  void writeStats(const NSData& data) override { writer_.writeStats(data); }
  void writeThumbnail(const NSData& data) override { writer_.writeThumbnail(data); }
  bool finish() override { return !writer_.finish().isNil(); }

 private:
  IMSketchFileWriter writer_;
};

}  // namespace

void IMSketchFileExport::connectCanvas() {
  SketchDocumentWriter::singleFileFactory() = [](const std::string& path) -> std::unique_ptr<SketchDocumentWriter> {
    return std::make_unique<SingleFileWriter>(path);
  };
}
