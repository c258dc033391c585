#include "sk/sk_points.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/im_assert.h"
#include "sk/sk_log.h"

namespace {

// The packed integers of a run, each column as absolute values (the running
// sums of the stored differences).
struct Columns {
  std::vector<int32_t> x, y;
  std::vector<uint16_t> pressure, tilt_x, tilt_y;
  std::vector<uint8_t> flags;
  std::vector<uint64_t> time;

  size_t size() const { return x.size(); }
  // n points of default values (kept memory reused: the columns of one
  // thread's runs are made again at every move, not allocated again).
  void reset(size_t n) {
    resize(0);
    resize(n);
  }
  void resize(size_t n) {
    x.resize(n);
    y.resize(n);
    pressure.resize(n, kPressureOne);
    tilt_x.resize(n);
    tilt_y.resize(n);
    flags.resize(n);
    time.resize(n);
  }
  void append(const Columns& o) {
    auto add = [](auto& to, const auto& src) { to.insert(to.end(), src.begin(), src.end()); };
    add(x, o.x);
    add(y, o.y);
    add(pressure, o.pressure);
    add(tilt_x, o.tilt_x);
    add(tilt_y, o.tilt_y);
    add(flags, o.flags);
    add(time, o.time);
  }

  static constexpr uint16_t kPressureOne = 4095;
};

constexpr int64_t kPressureMax = 15 * 4095 - 1;              // below 15
constexpr double kTimeMax = 72057594037927935.0;             // below 2^56 seconds
constexpr uint8_t kFlagsMax = 0xfe;

// Truncates toward zero into 64 bits; out-of-range values saturate and NaN
// gives 0, so no input is undefined behaviour.
int64_t trunc_i64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

int32_t to_fixed16(float v) {
  int64_t x = trunc_i64(static_cast<double>(v) * 16.0);
  return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

uint16_t to_unit4095(float v, int64_t max) {
  return static_cast<uint16_t>(std::clamp<int64_t>(trunc_i64(static_cast<double>(v) * 4095.0), 0, max));
}

uint64_t to_ticks(double time) {
  double t = time == time ? std::clamp(time, 0.0, kTimeMax) : 0.0;
  return static_cast<uint64_t>(t * 255.0);
}

template <typename T>
void put(std::vector<uint8_t>* out, T value) {
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  out->insert(out->end(), bytes, bytes + sizeof(T));
}

template <typename T>
T get(const uint8_t* p) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return static_cast<T>(v);
}

// Running differences (XOR for flags) of one column.
template <typename T, typename Wire>
void put_column(const std::vector<T>& values, std::vector<uint8_t>* out) {
  Wire prev = 0;
  for (T v : values) {
    put<Wire>(out, static_cast<Wire>(static_cast<Wire>(v) - prev));
    prev = static_cast<Wire>(v);
  }
}

void put_flags(const std::vector<uint8_t>& flags, std::vector<uint8_t>* out) {
  uint8_t prev = 0;
  for (uint8_t f : flags) {
    out->push_back(static_cast<uint8_t>(f ^ prev));
    prev = f;
  }
}

void encode(const Columns& c, uint8_t header, std::vector<uint8_t>* out) {
  size_t n = c.size();
  out->clear();
  out->reserve(3 + n * 23);
  out->push_back(header);
  put<uint16_t>(out, static_cast<uint16_t>(n));
  put_column<int32_t, uint32_t>(c.x, out);
  put_column<int32_t, uint32_t>(c.y, out);
  if (header & sk_points_has_pressure) put_column<uint16_t, uint16_t>(c.pressure, out);
  if (header & sk_points_has_tilt) {
    put_column<uint16_t, uint16_t>(c.tilt_x, out);
    put_column<uint16_t, uint16_t>(c.tilt_y, out);
  }
  if (header & sk_points_has_flags) put_flags(c.flags, out);
  put_column<uint64_t, uint64_t>(c.time, out);
}

uint8_t header_of(uint32_t count, const sk_point_t* points) {
  uint8_t header = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (points[i].pressure != 1.0f) header |= sk_points_has_pressure;
    if (points[i].flags != 0) header |= sk_points_has_flags;
    if (points[i].tilt_x != 0.0f || points[i].tilt_y != 0.0f) header |= sk_points_has_tilt;
  }
  return header;
}

uint8_t header_of(const Columns& c) {
  uint8_t header = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    if (c.pressure[i] != Columns::kPressureOne) header |= sk_points_has_pressure;
    if (c.flags[i] != 0) header |= sk_points_has_flags;
    if (c.tilt_x[i] != 0 || c.tilt_y[i] != 0) header |= sk_points_has_tilt;
  }
  return header;
}

}  // namespace

namespace {

// Why point p cannot be packed, or null.
const char* outside_format(const sk_point_t& p) {
  if (!(p.pressure >= 0.0f && p.pressure < 15.0f)) return "a pressure outside [0, 15)";
  if (p.flags > kFlagsMax) return "flags above 254";
  if (!(p.time >= 0.0 && p.time < kTimeMax)) return "a time outside [0, 2^56) seconds";
  return nullptr;
}

}  // namespace

bool sk__points_compress(ZSTD_CCtx* ctx, uint32_t count, const sk_point_t* points,
                         std::vector<uint8_t>* out) {
  (void)ctx;  // the body is written uncompressed
  IM_ASSERT(count > 0 && count <= 0xffff);
  IM_ASSERT(points);
  out->clear();
  for (uint32_t i = 0; i < count; ++i) {
    if (const char* why = outside_format(points[i])) {
      sk_log(1, "Packed points: point %u has %s\n", static_cast<unsigned>(i), why);
      return false;
    }
  }
  thread_local Columns c;
  c.reset(count);
  for (uint32_t i = 0; i < count; ++i) {
    const sk_point_t& p = points[i];
    c.x[i] = to_fixed16(p.pos_x);
    c.y[i] = to_fixed16(p.pos_y);
    c.pressure[i] = to_unit4095(p.pressure, kPressureMax);
    c.tilt_x[i] = to_unit4095(p.tilt_x, 0xffff);
    c.tilt_y[i] = to_unit4095(p.tilt_y, 0xffff);
    c.flags[i] = static_cast<uint8_t>(std::min<uint32_t>(p.flags, kFlagsMax));
    c.time[i] = to_ticks(p.time);
  }
  encode(c, header_of(count, points), out);
  return true;
}

namespace {

// Bytes one point takes in a body with this header.
size_t point_size(uint8_t header) {
  size_t size = 4 + 4 + 8;
  if (header & sk_points_has_pressure) size += 2;
  if (header & sk_points_has_tilt) size += 4;
  if (header & sk_points_has_flags) size += 1;
  return size;
}

// Reads the columns of an uncompressed body.
class BodyReader {
 public:
  BodyReader(const uint8_t* body, size_t size) : curr_(body), term_(body + size) {}

  bool read(uint8_t header, Columns* c) {
    if (!has(2, "count")) return false;
    count_ = get<uint16_t>(curr_);
    curr_ += 2;
    if (count_ == 0) {
      sk_log(1, "Packed points: the run holds no point\n");
      return false;
    }
    if (count_ > sk_points_max_per_move) {
      sk_log(1, "Packed points: %zu points in one move, more than %u\n", count_,
             static_cast<unsigned>(sk_points_max_per_move));
      return false;
    }
    // Every column present must be there whole before anything is sized.
    size_t need = count_ * point_size(header);
    if (static_cast<size_t>(term_ - curr_) < need) {
      sk_log(1, "Packed points: %zu points need %zu bytes after the count, the blob holds %zu\n", count_, need,
             static_cast<size_t>(term_ - curr_));
      return false;
    }
    c->reset(count_);
    column<uint32_t>(&c->x);
    column<uint32_t>(&c->y);
    if (header & sk_points_has_pressure) column<uint16_t>(&c->pressure);
    if (header & sk_points_has_tilt) {
      column<uint16_t>(&c->tilt_x);
      column<uint16_t>(&c->tilt_y);
    }
    if (header & sk_points_has_flags) {
      uint8_t value = 0;
      for (auto& f : c->flags) f = value ^= *curr_++;
    }
    column<uint64_t>(&c->time);
    return true;
  }

 private:
  bool has(size_t bytes, const char* column) {
    if (static_cast<size_t>(term_ - curr_) >= bytes) return true;
    sk_log(1, "Packed points: the %s column runs past the end of the blob\n", column);
    return false;
  }

  template <typename Wire, typename T>
  void column(std::vector<T>* values) {
    Wire sum = 0;
    for (auto& v : *values) {
      sum = static_cast<Wire>(sum + get<Wire>(curr_));
      curr_ += sizeof(Wire);
      v = static_cast<T>(sum);
    }
  }

  const uint8_t* curr_;
  const uint8_t* term_;
  size_t count_ = 0;
};

bool inflate_body(ZSTD_DCtx* ctx, size_t length, const uint8_t* blob, std::vector<uint8_t>* body) {
  if (length < 4) {
    sk_log(1, "Packed points: compressed blob of %zu bytes is too short\n", length);
    return false;
  }
  size_t raw_size = size_t{blob[1]} | size_t{blob[2]} << 8 | size_t{blob[3]} << 16;
  size_t largest = 2 + sk_points_max_per_move * point_size(blob[0]);
  if (raw_size > largest) {
    sk_log(1, "Packed points: a body of %zu bytes is larger than a move may be (%zu)\n", raw_size, largest);
    return false;
  }
  unsigned long long framed = ZSTD_getFrameContentSize(blob + 4, length - 4);
  if (framed != ZSTD_CONTENTSIZE_UNKNOWN && framed != ZSTD_CONTENTSIZE_ERROR && framed != raw_size) {
    sk_log(1, "Packed points: body is %llu bytes, header says %zu\n", framed, raw_size);
    return false;
  }
  body->resize(raw_size);
  size_t result = ctx ? ZSTD_decompressDCtx(ctx, body->data(), raw_size, blob + 4, length - 4)
                      : ZSTD_decompress(body->data(), raw_size, blob + 4, length - 4);
  if (ZSTD_isError(result)) {
    sk_log(1, "Compress error: %s\n", ZSTD_getErrorName(result));
    return false;
  }
  if (result != raw_size) {
    sk_log(1, "Packed points: body is %zu bytes, header says %zu\n", result, raw_size);
    return false;
  }
  return true;
}

bool unpack(ZSTD_DCtx* ctx, size_t length, const uint8_t* blob, Columns* c) {
  if (!blob || length < 1) {
    sk_log(1, "Packed points: empty blob\n");
    return false;
  }
  uint8_t header = blob[0];
  std::vector<uint8_t> inflated;
  const uint8_t* body = blob + 1;
  size_t body_size = length - 1;
  if (header & sk_points_compressed) {
    if (!inflate_body(ctx, length, blob, &inflated)) return false;
    body = inflated.data();
    body_size = inflated.size();
  }
  return BodyReader(body, body_size).read(header, c);
}

}  // namespace

bool sk__points_decompress(ZSTD_DCtx* ctx, size_t length, const uint8_t* blob,
                           std::vector<sk_point_t>* points) {
  thread_local Columns c;
  if (!unpack(ctx, length, blob, &c)) return false;
  size_t at = points->size();
  points->resize(at + c.size());
  for (size_t i = 0; i < c.size(); ++i) {
    sk_point_t& p = (*points)[at + i];
    sk_point_init(&p);
    p.pos_x = static_cast<float>(c.x[i] * 0.0625);
    p.pos_y = static_cast<float>(c.y[i] * 0.0625);
    p.pressure = static_cast<float>(c.pressure[i] / 4095.0);
    p.tilt_x = static_cast<float>(c.tilt_x[i] / 4095.0);
    p.tilt_y = static_cast<float>(c.tilt_y[i] / 4095.0);
    p.flags = c.flags[i];
    p.time = static_cast<double>(c.time[i]) / 255.0;
  }
  return true;
}

bool sk__points_merge(ZSTD_DCtx* ctx, const std::vector<sk_points_blob>& runs, std::vector<uint8_t>* out,
                      uint32_t* filtered) {
  thread_local Columns all, c;
  all.reset(0);
  uint32_t removed = 0;
  for (const sk_points_blob& run : runs) {
    if (!unpack(ctx, run.size, run.data, &c)) return false;
    if (!(c.flags[0] & sk_point_flag_predicted)) {
      size_t kept = all.size();
      while (kept > 0 && (all.flags[kept - 1] & sk_point_flag_predicted)) --kept;
      removed += static_cast<uint32_t>(all.size() - kept);
      all.resize(kept);
    }
    all.append(c);
    if (all.size() > 0xffff) return false;
  }
  if (all.size() == 0) return false;
  encode(all, header_of(all), out);
  if (filtered) *filtered = removed;
  return true;
}
