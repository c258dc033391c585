// The PNG layout: signature, IHDR, IDAT chunks, IEND. The zlib stream is a
// raw deflate stream (ISA-L, level 1) between a two-byte header and its
// Adler-32; the checksums are libdeflate's, the faster here.
#include "raster/IMPngEncoder.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <cstring>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t kInputRows = 32;                // rows handed to deflate at once
constexpr size_t kChunkBytes = size_t{1} << 18;  // IDAT chunk size

void append(NSBytes& out, const void* bytes, size_t length) {
  if (length) out.insert(out.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
}

void putBigEndian(NSBytes& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  append(out, b, 4);
}

}  // namespace

IMPngEncoder::IMPngEncoder(uint32_t width, uint32_t height, NSBytes& out)
    : _width(width), _height(height), _out(out), _zs(std::make_unique<isal_zstream>()) {
  _out.clear();
  append(_out, kSignature, sizeof kSignature);
  uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};  // 8-bit RGBA, no interlace
  for (int i = 0; i < 4; i++) {
    header[i] = uint8_t(width >> (24 - 8 * i));
    header[4 + i] = uint8_t(height >> (24 - 8 * i));
  }
  chunk("IHDR", header, sizeof header);
  _ok = width > 0 && height > 0 && width <= (UINT32_MAX - 1) / 4;
  isal_deflate_init(_zs.get());
  _levelBuffer.resize(ISAL_DEF_LVL1_DEFAULT);
  _zs->level = 1;
  _zs->level_buf = _levelBuffer.data();
  _zs->level_buf_size = uint32_t(_levelBuffer.size());
  _zs->gzip_flag = IGZIP_DEFLATE;
  _deflated.resize(kChunkBytes);
  // zlib header: deflate with a 32 KB window, "fastest" level, check bits.
  _deflated[0] = 0x78;
  _deflated[1] = 0x01;
  _zs->next_out = _deflated.data() + 2;
  _zs->avail_out = uint32_t(_deflated.size() - 2);
  if (_ok) _input.resize((size_t(width) * 4 + 1) * kInputRows);
  _out.reserve(size_t(width) * height / 8);  // address space only until written
}

IMPngEncoder::~IMPngEncoder() = default;

void IMPngEncoder::chunk(const char type[4], const uint8_t* data, size_t length) {
  putBigEndian(_out, uint32_t(length));
  const size_t start = _out.size();
  append(_out, type, 4);
  append(_out, data, length);
  putBigEndian(_out, uint32_t(libdeflate_crc32(0, _out.data() + start, length + 4)));
}

// The deflated bytes so far as one IDAT chunk; the buffer starts again.
void IMPngEncoder::flushDeflated() {
  chunk("IDAT", _deflated.data(), _deflated.size() - _zs->avail_out);
  _zs->next_out = _deflated.data();
  _zs->avail_out = uint32_t(_deflated.size());
}

bool IMPngEncoder::addRow(const uint8_t* rgba) {
  if (!_ok || _rows >= _height) return _ok = false;
  const size_t bytes = size_t(_width) * 4;
  uint8_t* __restrict out = _input.data() + _inputUsed + 1;
  const uint8_t* __restrict in = rgba;
  out[-1] = 1;  // Sub: each byte less the byte of the pixel to its left
  std::memcpy(out, in, 4);
  for (size_t i = 4; i < bytes; i++) out[i] = uint8_t(in[i] - in[i - 4]);
  _inputUsed += bytes + 1;
  ++_rows;
  if (_inputUsed == _input.size()) return deflateInput(false);
  return true;
}

// Compresses the pending input; with `last`, to the end of the stream.
// Every full output buffer becomes an IDAT chunk.
bool IMPngEncoder::deflateInput(bool last) {
  _adler = libdeflate_adler32(_adler, _input.data(), _inputUsed);
  _zs->next_in = _input.data();
  _zs->avail_in = uint32_t(_inputUsed);
  _zs->end_of_stream = last ? 1 : 0;
  for (;;) {
    const uint32_t inBefore = _zs->avail_in, outBefore = _zs->avail_out;
    if (isal_deflate(_zs.get()) != COMP_OK) return _ok = false;
    const bool done = last ? _zs->internal_state.state == ZSTATE_END : _zs->avail_in == 0;
    if (_zs->avail_out == 0) flushDeflated();
    if (done) break;
    if (_zs->avail_in == inBefore && _zs->avail_out == outBefore) return _ok = false;  // no progress
  }
  _inputUsed = 0;
  return true;
}

bool IMPngEncoder::finish() {
  if (!_ok || _rows != _height || !deflateInput(true)) return _ok = false;
  const uint8_t trailer[4] = {uint8_t(_adler >> 24), uint8_t(_adler >> 16), uint8_t(_adler >> 8), uint8_t(_adler)};
  for (uint8_t b : trailer) {
    if (_zs->avail_out == 0) flushDeflated();
    *_zs->next_out++ = b;
    --_zs->avail_out;
  }
  flushDeflated();
  chunk("IEND", nullptr, 0);
  _ok = false;  // no rows after the end
  return true;
}
