#include "util/NSDataExtension.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t kDeflateChunk = 16384;
// Expanding grows the output by half the input length, but never by less
// than this, so that a small input with a large expansion stays linear.
constexpr size_t kInflateMinGrowth = 16384;

// zlib counts in 32-bit units: feed large inputs in parts.
void feed_input(z_stream& strm, const NSBytes& in, size_t& fed) {
  if (strm.avail_in == 0 && fed < in.size()) {
    const size_t part = std::min<size_t>(in.size() - fed, UINT_MAX);
    strm.next_in = const_cast<Bytef*>(in.data() + fed);
    strm.avail_in = static_cast<uInt>(part);
    fed += part;
  }
}

void set_output(z_stream& strm, NSBytes& out, size_t produced) {
  strm.next_out = out.data() + produced;
  strm.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - produced, UINT_MAX));
}

}  // namespace

NSData gzipDeflate(const NSData& data) {
  const NSBytes& in = data.bytes();
  if (in.empty()) return data;
  z_stream strm{};
  if (deflateInit2(&strm, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return NSAny();
  NSBytes out(kDeflateChunk);
  size_t fed = 0, produced = 0;
  int status = Z_OK;
  while (status == Z_OK || status == Z_BUF_ERROR) {
    if (produced == out.size()) out.resize(out.size() + kDeflateChunk);
    feed_input(strm, in, fed);
    set_output(strm, out, produced);
    const uInt room = strm.avail_out;
    status = deflate(&strm, fed == in.size() ? Z_FINISH : Z_NO_FLUSH);
    produced += room - strm.avail_out;
  }
  deflateEnd(&strm);
  if (status != Z_STREAM_END) return NSAny();
  out.resize(produced);
  return NSAny::data(std::move(out));
}

NSData gzipInflate(const NSData& data, size_t maxLength) {
  const NSBytes& in = data.bytes();
  if (in.empty()) return data;
  z_stream strm{};
  if (inflateInit2(&strm, 47) != Z_OK) return NSAny();
  // One byte of room past the cap tells a stream that ends at the cap from
  // one that goes on.
  const size_t limit = maxLength == SIZE_MAX ? maxLength : maxLength + 1;
  const size_t growth = std::max(in.size() / 2, kInflateMinGrowth);
  NSBytes out(std::min(in.size() + in.size() / 2, limit));
  size_t fed = 0, produced = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    if (produced == out.size()) {
      if (out.size() >= limit) break;  // past the cap
      out.resize(out.size() + std::min(growth, limit - out.size()));
    }
    feed_input(strm, in, fed);
    set_output(strm, out, produced);
    const uInt room = strm.avail_out;
    status = inflate(&strm, Z_SYNC_FLUSH);
    produced += room - strm.avail_out;
  }
  const bool ended_cleanly = inflateEnd(&strm) == Z_OK;
  if (status != Z_STREAM_END || !ended_cleanly || produced > maxLength) return NSAny();
  out.resize(produced);
  return NSAny::data(std::move(out));
}
