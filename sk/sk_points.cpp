#include "sk/sk_points.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/im_assert.h"
#include "sk/sk_log.h"

namespace {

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

uint8_t header_of(uint32_t count, const sk_point_t* points) {
  uint8_t header = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (points[i].pressure != 1.0f) header |= sk_points_has_pressure;
    if (points[i].flags != 0) header |= sk_points_has_flags;
    if (points[i].tilt_x != 0.0f || points[i].tilt_y != 0.0f) header |= sk_points_has_tilt;
  }
  return header;
}

void put_positions(uint32_t count, const sk_point_t* points, std::vector<uint8_t>* out, bool y) {
  int32_t prev = 0;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t v = to_fixed16(y ? points[i].pos_y : points[i].pos_x);
    put<uint32_t>(out, static_cast<uint32_t>(v) - static_cast<uint32_t>(prev));
    prev = v;
  }
}

void put_pressures(uint32_t count, const sk_point_t* points, std::vector<uint8_t>* out) {
  uint16_t prev = 0;
  for (uint32_t i = 0; i < count; ++i) {
    float pressure = points[i].pressure;
    IM_ASSERT(pressure < 0xf);
    auto v = static_cast<uint16_t>(trunc_i64(std::min(pressure, 15.0f) * 4095.0));
    put<uint16_t>(out, static_cast<uint16_t>(v - prev));
    prev = v;
  }
}

void put_tilts(uint32_t count, const sk_point_t* points, std::vector<uint8_t>* out, bool y) {
  uint16_t prev = 0;
  for (uint32_t i = 0; i < count; ++i) {
    float t = y ? points[i].tilt_y : points[i].tilt_x;
    auto v = static_cast<uint16_t>(trunc_i64(t * 4095.0));
    put<uint16_t>(out, static_cast<uint16_t>(v - prev));
    prev = v;
  }
}

void put_flags(uint32_t count, const sk_point_t* points, std::vector<uint8_t>* out) {
  uint32_t prev = 0;
  for (uint32_t i = 0; i < count; ++i) {
    IM_ASSERT(points[i].flags < 0xff);
    out->push_back(static_cast<uint8_t>(points[i].flags ^ prev));
    prev = points[i].flags;
  }
}

void put_times(uint32_t count, const sk_point_t* points, std::vector<uint8_t>* out) {
  uint64_t prev = 0;
  for (uint32_t i = 0; i < count; ++i) {
#if defined(__clang__)  // the limit rounds to 2^56 as a double, as meant
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wimplicit-const-int-float-conversion"
#endif
    IM_ASSERT(points[i].time < 0x00ffffffffffffff);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    double scaled = points[i].time * 255.0;
    uint64_t v = scaled >= 0 ? static_cast<uint64_t>(scaled) : static_cast<uint64_t>(trunc_i64(scaled));
    put<uint64_t>(out, v - prev);
    prev = v;
  }
}

}  // namespace

void sk__points_compress(ZSTD_CCtx* ctx, uint32_t count, const sk_point_t* points,
                         std::vector<uint8_t>* out) {
  (void)ctx;  // the body is written uncompressed
  IM_ASSERT(count > 0 && count <= 0xffff);
  IM_ASSERT(points);
  uint8_t header = header_of(count, points);
  out->clear();
  out->reserve(3 + size_t{count} * 16 + size_t{count} * 7);
  out->push_back(header);
  put<uint16_t>(out, static_cast<uint16_t>(count));
  put_positions(count, points, out, false);
  put_positions(count, points, out, true);
  if (header & sk_points_has_pressure) put_pressures(count, points, out);
  if (header & sk_points_has_tilt) {
    put_tilts(count, points, out, false);
    put_tilts(count, points, out, true);
  }
  if (header & sk_points_has_flags) put_flags(count, points, out);
  put_times(count, points, out);
}

namespace {

// Reads the columns of an uncompressed body into `decoded`.
class BodyReader {
 public:
  BodyReader(const uint8_t* body, size_t size) : curr_(body), term_(body + size) {}

  bool read(uint8_t header, std::vector<sk_point_t>* decoded) {
    if (!has(2, "count")) return false;
    count_ = get<uint16_t>(curr_);
    curr_ += 2;
    if (count_ == 0) {
      sk_log(1, "Packed points: the run holds no point\n");
      return false;
    }
    decoded->resize(count_);
    for (auto& p : *decoded) sk_point_init(&p);
    if (!positions(decoded, false) || !positions(decoded, true)) return false;
    if ((header & sk_points_has_pressure) && !shorts(decoded, &sk_point_t::pressure, "pressure")) return false;
    if (header & sk_points_has_tilt) {
      if (!shorts(decoded, &sk_point_t::tilt_x, "tilt x") || !shorts(decoded, &sk_point_t::tilt_y, "tilt y"))
        return false;
    }
    if ((header & sk_points_has_flags) && !flags(decoded)) return false;
    return times(decoded);
  }

 private:
  bool has(size_t bytes, const char* column) {
    if (static_cast<size_t>(term_ - curr_) >= bytes) return true;
    sk_log(1, "Packed points: the %s column runs past the end of the blob\n", column);
    return false;
  }

  bool positions(std::vector<sk_point_t>* pts, bool y) {
    if (!has(sizeof(uint32_t) * count_, y ? "y" : "x")) return false;
    uint32_t sum = 0;
    for (auto& p : *pts) {
      sum += get<uint32_t>(curr_);
      curr_ += 4;
      (y ? p.pos_y : p.pos_x) = static_cast<float>(static_cast<int32_t>(sum) * 0.0625);
    }
    return true;
  }

  bool shorts(std::vector<sk_point_t>* pts, float sk_point_t::*field, const char* column) {
    if (!has(sizeof(uint16_t) * count_, column)) return false;
    uint16_t sum = 0;
    for (auto& p : *pts) {
      sum = static_cast<uint16_t>(sum + get<uint16_t>(curr_));
      curr_ += 2;
      p.*field = static_cast<float>(sum / 4095.0);
    }
    return true;
  }

  bool flags(std::vector<sk_point_t>* pts) {
    if (!has(count_, "flags")) return false;
    uint32_t value = 0;
    for (auto& p : *pts) p.flags = value ^= *curr_++;
    return true;
  }

  bool times(std::vector<sk_point_t>* pts) {
    if (!has(sizeof(uint64_t) * count_, "time")) return false;
    uint64_t sum = 0;
    for (auto& p : *pts) {
      sum += get<uint64_t>(curr_);
      curr_ += 8;
      p.time = static_cast<double>(sum) / 255.0;
    }
    return true;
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

}  // namespace

bool sk__points_decompress(ZSTD_DCtx* ctx, size_t length, const uint8_t* blob,
                           std::vector<sk_point_t>* points) {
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
  std::vector<sk_point_t> decoded;
  if (!BodyReader(body, body_size).read(header, &decoded)) return false;
  points->insert(points->end(), decoded.begin(), decoded.end());
  return true;
}
