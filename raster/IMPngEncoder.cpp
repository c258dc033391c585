// The PNG layout: signature, IHDR, IDAT chunks, IEND; the zlib stream is a
// raw deflate stream between a two-byte header and its Adler-32.
#include "raster/IMPngEncoder.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t kInputRows = 32;              // rows handed to deflate at once
constexpr size_t kChunkBytes = size_t{1} << 18;  // IDAT chunk size

void append(NSBytes& out, const void* bytes, size_t length) {
  const size_t at = out.size();
  out.resize(at + length);
  if (length) std::memcpy(out.data() + at, bytes, length);
}

void putBigEndian(NSBytes& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  append(out, b, 4);
}

}  // namespace

IMPngEncoder::IMPngEncoder(uint32_t width, uint32_t height, NSBytes& out)
    : _width(width), _height(height), _out(out), _zs(new z_stream{}) {
  _out.clear();
  append(_out, kSignature, sizeof kSignature);
  uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};  // 8-bit RGBA, no interlace
  for (int i = 0; i < 4; i++) {
    header[i] = uint8_t(width >> (24 - 8 * i));
    header[4 + i] = uint8_t(height >> (24 - 8 * i));
  }
  chunk("IHDR", header, sizeof header);
  _ok = width > 0 && height > 0 && width <= (UINT32_MAX - 1) / 4 &&
        deflateInit2(_zs, 2, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  // zlib header: deflate with a 32 KB window, "fast" level, check bits.
  _deflated.resize(kChunkBytes);
  _deflated[0] = 0x78;
  _deflated[1] = 0x5e;
  _deflatedUsed = 2;
  _input.reserve((size_t(width) * 4 + 1) * kInputRows);
  _out.reserve(size_t(width) * height / 8);  // address space only until written
}

IMPngEncoder::~IMPngEncoder() {
  deflateEnd(_zs);
  delete _zs;
}

void IMPngEncoder::chunk(const char type[4], const uint8_t* data, size_t length) {
  putBigEndian(_out, uint32_t(length));
  const size_t start = _out.size();
  append(_out, type, 4);
  append(_out, data, length);
  putBigEndian(_out, uint32_t(libdeflate_crc32(0, _out.data() + start, length + 4)));
}

bool IMPngEncoder::addRow(const uint8_t* rgba) {
  if (!_ok || _rows >= _height) return _ok = false;
  const size_t bytes = size_t(_width) * 4, at = _input.size();
  _input.resize(at + 1 + bytes);
  uint8_t* out = _input.data() + at;
  out[0] = 1;  // Sub: each byte less the byte of the pixel to its left
  std::memcpy(out + 1, rgba, 4);
  for (size_t i = 4; i < bytes; i++) out[1 + i] = uint8_t(rgba[i] - rgba[i - 4]);
  ++_rows;
  if (_input.size() >= (bytes + 1) * kInputRows) return deflateInput(false);
  return true;
}

// Compresses the pending input; with `last`, to the end of the stream.
bool IMPngEncoder::deflateInput(bool last) {
  _adler = libdeflate_adler32(_adler, _input.data(), _input.size());
  _zs->next_in = _input.data();
  _zs->avail_in = uInt(_input.size());
  for (;;) {
    _zs->next_out = _deflated.data() + _deflatedUsed;
    _zs->avail_out = uInt(_deflated.size() - _deflatedUsed);
    const int status = deflate(_zs, last ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) return _ok = false;
    _deflatedUsed = _deflated.size() - _zs->avail_out;
    if (_deflatedUsed == _deflated.size()) {
      chunk("IDAT", _deflated.data(), _deflatedUsed);
      _deflatedUsed = 0;
    }
    if (last ? status == Z_STREAM_END : _zs->avail_in == 0 && _zs->avail_out != 0) break;
  }
  _input.clear();
  return true;
}

bool IMPngEncoder::finish() {
  if (!_ok || _rows != _height || !deflateInput(true)) return _ok = false;
  const uint8_t trailer[4] = {uint8_t(_adler >> 24), uint8_t(_adler >> 16), uint8_t(_adler >> 8), uint8_t(_adler)};
  for (uint8_t b : trailer) {
    if (_deflatedUsed == _deflated.size()) {
      chunk("IDAT", _deflated.data(), _deflatedUsed);
      _deflatedUsed = 0;
    }
    _deflated[_deflatedUsed++] = b;
  }
  chunk("IDAT", _deflated.data(), _deflatedUsed);
  chunk("IEND", nullptr, 0);
  _ok = false;  // no rows after the end
  return true;
}
