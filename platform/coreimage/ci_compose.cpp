// Pieces several built-ins share: samplers, the Gaussian blur as an image,
// and an image that combines two images pixel by pixel. The blur is
// separable: a row pass into scratch rows, then a column pass.
#include <vector>

#include "platform/coreimage/CIVector.h"
#include "platform/coreimage/ci_builtins.h"

namespace ci_compose {

int64_t gaussian_reach(float sigma) { return int64_t(std::ceil(3.0f * sigma)); }

CIPixelRect gaussian_roi(const CIPixelRect& out, const CIPixelRect&, const CIKernelArguments& args) {
  const int64_t r = gaussian_reach(args[0]);
  return ci_rect_inset(out, r, r);
}

std::vector<float> gaussian_weights(float sigma) {
  const int64_t r = gaussian_reach(sigma);
  std::vector<float> w(size_t(2 * r + 1));
  double sum = 0;
  for (int64_t k = -r; k <= r; ++k) sum += w[size_t(k + r)] = float(std::exp(-0.5 * double(k * k) / (sigma * sigma)));
  for (float& v : w) v = float(double(v) / sum);
  return w;
}

void gaussian_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const std::vector<float> w = gaussian_weights(args[0]);
  const size_t taps = w.size(), width = size_t(out.rect.width);
  const int64_t r = int64_t(taps / 2);
  std::vector<ci_float4> rows(size_t(in.rect.height) * width);
  for (int64_t y = in.rect.y; y < in.rect.maxY(); ++y) {
    const ci_float4* src = in.at(out.rect.x - r, y);
    ci_float4* dst = &rows[size_t(y - in.rect.y) * width];
    const size_t mid = taps / 2;
    for (size_t i = 0; i < width; ++i) {
      ci_float4 sum = w[mid] * src[i + mid];
      for (size_t k = 0; k < mid; ++k) sum += w[k] * (src[i + k] + src[i + taps - 1 - k]);
      dst[i] = sum;
    }
  }
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
    ci_float4* dst = out.row(y);
    const ci_float4* first = &rows[size_t(y - r - in.rect.y) * width];
    const size_t mid = taps / 2;
    const ci_float4* centre = first + mid * width;
    for (size_t i = 0; i < width; ++i) dst[i] = w[mid] * centre[i];
    for (size_t k = 0; k < mid; ++k) {  // the weights are symmetric: pair row k with row taps − 1 − k
      const ci_float4 *a = first + k * width, *b = first + (taps - 1 - k) * width;
      for (size_t i = 0; i < width; ++i) dst[i] += w[k] * (a[i] + b[i]);
    }
  }
}

const CIKernelDescriptor kGaussian = {"gaussian", CIKernelKind::General, nullptr, gaussian_region, gaussian_roi};

class combined_image final : public CIImage {
 public:
  combined_image(CIImageRef a, CIImageRef b, CIBinaryRowFunction row, const CIKernelArguments& args)
      : CIImage(a->extent()), a_(std::move(a)), b_(std::move(b)), row_(row), args_(args) {}

  bool render(const CIRegion& out) const override {
    if (!a_->render(out)) return false;
    CIRegionBuffer other(out.rect);
    if (!other.ok() || !b_->render(other.region())) return false;
    for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y)
      row_(out.row(y), other.region().row(y), size_t(out.rect.width), args_);
    return true;
  }

 private:
  CIImageRef a_, b_;
  CIBinaryRowFunction row_;
  CIKernelArguments args_;
};

}  // namespace ci_compose

CIPixelRect ci_roi_same(const CIPixelRect& out, const CIPixelRect&, const CIKernelArguments&) { return out; }

ci_float4 ci_sample_nearest(const CIRegion& in, double x, double y) {
  const int64_t ix = std::clamp(int64_t(std::floor(x + 0.5)), in.rect.x, in.rect.maxX() - 1);
  const int64_t iy = std::clamp(int64_t(std::floor(y + 0.5)), in.rect.y, in.rect.maxY() - 1);
  return *in.at(ix, iy);
}

ci_float4 ci_sample_bilinear(const CIRegion& in, double x, double y) {
  if (in.rect.empty() || x < double(in.rect.x) - 0.5 || y < double(in.rect.y) - 0.5 ||
      x > double(in.rect.maxX()) - 0.5 || y > double(in.rect.maxY()) - 0.5)
    return ci_float4{0, 0, 0, 0};
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  const int64_t lastX = in.rect.maxX() - 1, lastY = in.rect.maxY() - 1;
  const int64_t ix = std::clamp(int64_t(fx0), in.rect.x, lastX), iy = std::clamp(int64_t(fy0), in.rect.y, lastY);
  const int64_t jx = std::clamp(int64_t(fx0) + 1, in.rect.x, lastX), jy = std::clamp(int64_t(fy0) + 1, in.rect.y, lastY);
  const float fx = float(x - fx0), fy = float(y - fy0);
  const ci_float4 low = *in.at(ix, iy) * (1 - fx) + *in.at(jx, iy) * fx;
  const ci_float4 high = *in.at(ix, jy) * (1 - fx) + *in.at(jx, jy) * fx;
  return low * (1 - fy) + high * fy;
}

CIImageRef ci_kernel_output(const CIFilter& f, const CIKernelDescriptor& kernel, const CIKernelArguments& args) {
  CIImageRef in = ci_input_image(f);
  return in ? CIKernel(kernel).apply(in->extent(), in, args) : nullptr;
}

CIImageRef ci_gaussian(const CIImageRef& input, float sigma) {
  if (!input || !(sigma >= 0.3f)) return input;
  sigma = std::min(sigma, 1000.0f);
  CIKernelArguments args;
  args[0] = sigma;
  const CGRect e = input->extent();
  const CGFloat grow = CGFloat(ci_compose::gaussian_reach(sigma));
  const CGRect extent = CGRectIsInfinite(e) || CGRectIsEmpty(e) ? e : CGRectInset(e, -grow, -grow);
  return CIKernel(ci_compose::kGaussian).apply(extent, input, args);
}

CIImageRef ci_combine(const CIImageRef& a, const CIImageRef& b, CIBinaryRowFunction row, const CIKernelArguments& args) {
  if (!a || !b) return nullptr;
  return std::make_shared<ci_compose::combined_image>(a, b, row, args);
}

CIImageRef ci_combine_with_blur(const CIFilter& f, CIBinaryRowFunction row, const CIKernelArguments& args) {
  CIImageRef in = ci_input_image(f);
  return ci_combine(in, ci_gaussian(in, float(std::max(0.0, f.numberValue("inputRadius")))), row, args);
}

CGPoint ci_point_value(const CIFilter& f, const char* key, CGPoint fallback) {
  const std::vector<CGFloat> v = f.vectorValue(key);
  return v.size() >= 2 ? CGPointMake(v[0], v[1]) : fallback;
}
