// Colour mixing of the stamp brush: the mix textures and mean colours that
// each span loads from the canvas before its stamps are drawn.
#include "brushes/BrushAirbrush.h"
#include "raster/IMGraphicsBuffer.h"

int BrushAirbrush::checkResizeMixBuffersTo(int) { return _mixDims; }

void BrushAirbrush::freeMixBuffers() {
  for (auto& b : _mixBuffer) {
    if (b) IMGraphicsBuffer::poolPutBuffer(b);
    b.reset();
  }
}

void BrushAirbrush::mixScrollDx(float, float) {}

float BrushAirbrush::mixInCalc(const im_plot_span_s&) { return 0; }

CGRect BrushAirbrush::updateMixForSpan(const im_plot_span_s& span, const float*) {
  return CGRectMake(span.bounds.x, span.bounds.y, span.bounds.w, span.bounds.h);
}

void BrushAirbrush::updateMeanForSpan(const im_plot_span_s&, gpu_buffer, uint32_t, const float*) {}
