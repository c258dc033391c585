#include "platform/metal/metal_blend.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

inline float4 factor(MTLBlendFactor f, float4 s, float4 d) {
  switch (f) {
    case MTLBlendFactorZero:
      return make_float4(0.0f);
    case MTLBlendFactorOne:
      return make_float4(1.0f);
    case MTLBlendFactorSourceColor:
      return s;
    case MTLBlendFactorOneMinusSourceColor:
      return 1.0f - s;
    case MTLBlendFactorSourceAlpha:
      return mtl_splat_alpha(s);
    case MTLBlendFactorOneMinusSourceAlpha:
      return 1.0f - mtl_splat_alpha(s);
    case MTLBlendFactorDestinationColor:
      return d;
    case MTLBlendFactorOneMinusDestinationColor:
      return 1.0f - d;
    case MTLBlendFactorDestinationAlpha:
      return mtl_splat_alpha(d);
    case MTLBlendFactorOneMinusDestinationAlpha:
      return 1.0f - mtl_splat_alpha(d);
  }
  return make_float4(0.0f);
}

inline float4 combine(MTLBlendOperation op, float4 s, float4 d) {
  switch (op) {
    case MTLBlendOperationAdd:
      return s + d;
    case MTLBlendOperationSubtract:
      return s - d;
    case MTLBlendOperationReverseSubtract:
      return d - s;
    case MTLBlendOperationMin:
      return mtl_min(s, d);
    case MTLBlendOperationMax:
      return mtl_max(s, d);
  }
  return s;
}

bool is(const MTLRenderPipelineColorAttachmentDescriptor& d, MTLBlendFactor sc, MTLBlendFactor dc,
        MTLBlendFactor sa, MTLBlendFactor da) {
  return d.sourceRGBBlendFactor == sc && d.destinationRGBBlendFactor == dc &&
         d.sourceAlphaBlendFactor == sa && d.destinationAlphaBlendFactor == da &&
         d.rgbBlendOperation == MTLBlendOperationAdd &&
         d.alphaBlendOperation == MTLBlendOperationAdd;
}

#if defined(__x86_64__)
const bool kAVX2 = mtl_cpu_has_avx2();

// Two pixels per register; the same operations as the portable loops
// (clamp first when asked, then blend).
__attribute__((target("avx2"))) void premultipliedAVX2(float4* src, const float4* dst, int n,
                                                       bool clamp) {
  const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    float* s = reinterpret_cast<float*>(src + i);
    __m256 sv = _mm256_loadu_ps(s);
    if (clamp) sv = _mm256_min_ps(_mm256_max_ps(sv, zero), one);
    __m256 a = _mm256_permute_ps(sv, 0xFF);
    __m256 d = _mm256_loadu_ps(reinterpret_cast<const float*>(dst + i));
    _mm256_storeu_ps(s, _mm256_add_ps(sv, _mm256_mul_ps(d, _mm256_sub_ps(one, a))));
  }
  for (; i < n; ++i) {
    if (clamp) src[i] = mtl_saturate(src[i]);
    src[i] = src[i] + dst[i] * (1.0f - mtl_splat_alpha(src[i]));
  }
}

__attribute__((target("avx2"))) void saturateAVX2(float4* src, int n) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    float* s = reinterpret_cast<float*>(src + i);
    _mm256_storeu_ps(s, _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(s), zero), one));
  }
  for (; i < n; ++i) src[i] = mtl_saturate(src[i]);
}
#endif

}  // namespace

MTLBlender MTLBlender::make(const MTLRenderPipelineColorAttachmentDescriptor& desc,
                            bool normalized) {
  MTLBlender b;
  b.desc = desc;
  b.clampSource = normalized;
  if (!desc.blendingEnabled) {
    b.kind = Off;
  } else if (is(desc, MTLBlendFactorOne, MTLBlendFactorOneMinusSourceAlpha, MTLBlendFactorOne,
                MTLBlendFactorOneMinusSourceAlpha)) {
    b.kind = Premultiplied;
  } else if (is(desc, MTLBlendFactorSourceAlpha, MTLBlendFactorOneMinusSourceAlpha,
                MTLBlendFactorOne, MTLBlendFactorOne)) {
    b.kind = Alpha;
  } else if (is(desc, MTLBlendFactorOne, MTLBlendFactorOne, MTLBlendFactorOne, MTLBlendFactorOne)) {
    b.kind = Additive;
  } else {
    b.kind = General;
  }
  return b;
}

void MTLBlender::apply(float4* src, const float4* dst, int n) const {
#if defined(__x86_64__)
  if (kind == Premultiplied && kAVX2) return premultipliedAVX2(src, dst, n, clampSource);
#endif
  if (clampSource) {
#if defined(__x86_64__)
    if (kAVX2) {
      saturateAVX2(src, n);
    } else
#endif
      for (int i = 0; i < n; ++i) src[i] = mtl_saturate(src[i]);
  }
  switch (kind) {
    case Off:
      return;
    case Premultiplied:
      for (int i = 0; i < n; ++i) src[i] = src[i] + dst[i] * (1.0f - mtl_splat_alpha(src[i]));
      return;
    case Alpha:
      for (int i = 0; i < n; ++i) {
        float4 s = src[i], d = dst[i];
        float a = s[3];
        float4 rgb = s * a + d * (1.0f - a);
        rgb[3] = a + d[3];
        src[i] = rgb;
      }
      return;
    case Additive:
      for (int i = 0; i < n; ++i) src[i] = src[i] + dst[i];
      return;
    case General:
      for (int i = 0; i < n; ++i) {
        float4 s = src[i], d = dst[i];
        float4 rgb = combine(desc.rgbBlendOperation, s * factor(desc.sourceRGBBlendFactor, s, d),
                             d * factor(desc.destinationRGBBlendFactor, s, d));
        float4 al = combine(desc.alphaBlendOperation, s * factor(desc.sourceAlphaBlendFactor, s, d),
                            d * factor(desc.destinationAlphaBlendFactor, s, d));
        // Min and max ignore the factors.
        if (desc.rgbBlendOperation == MTLBlendOperationMin) rgb = mtl_min(s, d);
        if (desc.rgbBlendOperation == MTLBlendOperationMax) rgb = mtl_max(s, d);
        if (desc.alphaBlendOperation == MTLBlendOperationMin) al = mtl_min(s, d);
        if (desc.alphaBlendOperation == MTLBlendOperationMax) al = mtl_max(s, d);
        rgb[3] = al[3];
        src[i] = rgb;
      }
      return;
  }
}
