// Drawings from outside: the bytes are opened as a file with `load`, as
// dropped data, and with the single-file accessor; every member read runs.
// Nothing may crash, and inflation is held to a small limit so that a
// compressed input cannot make the run slow or large.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "documents/IMSketchFile.h"
#include "documents/IMSketchFileReader.h"
#include "fuzz/scratch_file.h"

namespace {

void readAll(IMSketchFileReader& reader) {
  (void)reader.readSettings();
  (void)reader.readStats();
  (void)reader.readThumbnail();
  (void)reader.getSize();
  for (int i = 0; i < 3; ++i) (void)reader.readLayer(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IMSketchFileReader::setInflateLimitForTesting(uint64_t(1) << 24);
  const NSData bytes = NSAny::data(data, size);
  const std::string path = fuzz_scratch_file("inkmoor-fuzz-sketch", data, size);
  if (auto reader = IMSketchFileReader::load(path)) {
    if (reader->format() == 0) std::abort();  // a file is never a folder document
    readAll(*reader);
  }
  unlink(path.c_str());
  auto dropped = IMSketchFileReader::objectWithItemProviderData(bytes, "com.inkmoor.sketch");
  if (!dropped) std::abort();
  readAll(*dropped);
  if (auto file = IMSketchFile::initWithData(bytes)) {
    if (file->layerCount() > IMSketchFile::kMaxLayers) std::abort();
    for (unsigned i = 0; i < file->layerCount(); ++i) {
      (void)file->layerBlend(i);
      (void)file->layerOpacity(i);
      (void)file->layerVisible(i);
      (void)file->layerName(i);
      (void)file->layerImageData(i);
    }
    (void)file->thumbnailData();
  }
  return 0;
}
