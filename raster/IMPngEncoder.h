#pragma once
// An 8-bit RGBA PNG written into memory a row at a time: every row with the
// Sub filter, one zlib stream (ISA-L's fast deflate) in IDAT chunks. The
// zlib wrapper and the chunk checksums are computed here.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/ns_any.h"

struct isal_zstream;

class IMPngEncoder {
 public:
  // Starts the file in `out` (cleared first).
  IMPngEncoder(uint32_t width, uint32_t height, NSBytes& out);
  ~IMPngEncoder();
  IMPngEncoder(const IMPngEncoder&) = delete;
  IMPngEncoder& operator=(const IMPngEncoder&) = delete;

  // The next row, width * 4 bytes of straight RGBA; false once any step failed.
  bool addRow(const uint8_t* rgba);
  // Ends the file; false when it is not a whole PNG of every row.
  bool finish();

 private:
  bool deflateInput(bool last);
  void chunk(const char type[4], const uint8_t* data, size_t length);
  void flushDeflated();

  uint32_t _width, _height, _rows = 0;
  NSBytes& _out;
  std::unique_ptr<isal_zstream> _zs;
  std::vector<uint8_t> _levelBuffer;  // the compressor's hash table and tokens
  bool _ok = true;
  uint32_t _adler = 1;
  std::vector<uint8_t> _input;  // filtered rows not yet compressed
  size_t _inputUsed = 0;
  std::vector<uint8_t> _deflated;  // IDAT data not yet written
};
