// The rows of a quad: the covered span of each row (one box for
// axis-aligned quads), shaded by the fragment's quad form in one call, or
// span by span as triangles are.
#include <algorithm>
#include <vector>

#include "platform/base/im_assert.h"
#include "platform/metal/metal_render_internal.h"

namespace mtl_render {

void shadeQuadRows(const PreparedDraw& d, const PassTargets& t, const MTLSetupQuad& q, int y0,
                   int y1) {
  if (y0 >= y1) return;
  if (d.quadFragment) {
    thread_local std::vector<int32_t> spans;
    const size_t rows = static_cast<size_t>(y1 - y0);
    if (spans.size() < 3 * rows) spans.resize(3 * rows);
    int32_t* xs = spans.data();
    int32_t* xe = xs + rows;
    int32_t* xm = xe + rows;
    if (q.box) {
      std::fill_n(xs, rows, q.x0);
      std::fill_n(xe, rows, q.x1);
    } else {
      MTLRowStepper stepper;
      MTLRowStepperBegin(stepper, q, y0);
      for (size_t r = 0; r < rows; ++r) stepper.next(&xs[r], &xe[r]);
    }
    MTLFragmentQuad fq;
    fq.y0 = y0;
    fq.y1 = y1;
    fq.xs = xs;
    fq.xe = xe;
    fq.box = q.box;
    fq.clipX0 = d.clipX0;
    fq.clipX1 = d.clipX1;
    fq.planes = d.planes.data() + q.planes;
    fq.varyingCount = d.varyings;
    fq.refX = q.refX;
    fq.refY = q.refY;
    if (q.split) {
      // The left part's planes first.
      if (q.box) {
        MTLBoxSplitRows(q, y0, y1, xs, xe, xm);
      } else {
        MTLQuadSplitRows(q, y0, y1, xs, xe, xm);
      }
      fq.xm = xm;
      const SpanPlanes left = q.firstLeft ? SpanPlanes::of(d, q) : SpanPlanes::second(d, q);
      const SpanPlanes right = q.firstLeft ? SpanPlanes::second(d, q) : SpanPlanes::of(d, q);
      fq.planes = left.planes;
      fq.refX = left.refX;
      fq.refY = left.refY;
      fq.planes2 = right.planes;
      fq.refX2 = right.refX;
      fq.refY2 = right.refY;
    }
    fq.target = t.color->levelData(t.level);
    fq.targetBytesPerRow = t.color->levelBytesPerRow(t.level);
    fq.targetFormat = t.color->pixelFormat();
    fq.frontFacing = q.front;
    fq.instanceID = q.instance;
    fq.args = &d.fragmentArgs;
    d.quadFragment(fq);
    return;
  }
  const SpanPlanes p = SpanPlanes::of(d, q);
  // Spans start where their part of the row does, whatever part of it is
  // shaded here (shadeSpan keeps to the scissor's columns).
  auto shade = [&](const SpanPlanes& planes, int y, int a, int b) {
    for (int x = a; x < b; x += kChunk) shadeSpan(d, t, planes, y, x, std::min(b, x + kChunk) - x, nullptr);
  };
  MTLRowStepper stepper;
  if (!q.box) MTLRowStepperBegin(stepper, q, y0);
  for (int y = y0; y < y1; ++y) {
    int a = q.x0, b = q.x1;
    if (!q.box) stepper.next(&a, &b);
    if (!q.split) {
      shade(p, y, a, b);
      continue;
    }
    int32_t m;
    MTLQuadSplitRows(q, y, y + 1, &a, &b, &m);
    shade(q.firstLeft ? p : SpanPlanes::second(d, q), y, a, m);
    shade(q.firstLeft ? SpanPlanes::second(d, q) : p, y, m, std::max(a, b));
  }
}

}  // namespace mtl_render
