// Packed stroke points from another device: decoding never reads past the
// blob, and what decodes packs again without tripping the writer's limits
// when the values are within them.
#include <zstd.h>

#include <cstdint>
#include <vector>

#include "sk/sk_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ZSTD_DCtx* ctx = ZSTD_createDCtx();
  std::vector<uint8_t> blob(data, data + size);
  std::vector<sk_point_t> points;
  if (!sk__points_decompress(ctx, blob.size(), blob.data(), &points)) return 0;
  bool packable = !points.empty() && points.size() <= 0xffff;
  for (const auto& p : points)
    packable = packable && p.pressure < 15 && p.flags < 255 && p.time < static_cast<double>(0x00ffffffffffffff);
  if (packable) {
    std::vector<uint8_t> again;
    sk__points_compress(nullptr, static_cast<uint32_t>(points.size()), points.data(), &again);
    std::vector<sk_point_t> back;
    if (!sk__points_decompress(ctx, again.size(), again.data(), &back) || back.size() != points.size())
      __builtin_trap();
  }
  return 0;
}
