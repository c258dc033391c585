// The recorder's frames: the canvas watch hands over a copy of its buffer
// on the main thread; the recorder's serial queue draws it, turned to the
// recording's orientation, into a pixel buffer of the writer's pool and
// appends it at frame k / (20 × speed) s. The canvas offers a frame only
// while that queue is empty, so at most one frame is in flight.
#include <cmath>

#include "canvas/SketchView.h"
#include "live/IMVideoRecorder.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_color.h"
#include "platform/dispatch/NSOperation.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/media/AVAssetWriterInput.h"

namespace {

// The orientation's transform of a W × H bitmap context.
void turn_context(const CGContextRef& c, int64_t orientation, CGFloat w, CGFloat h) {
  switch (orientation) {
    case IMVideoRecorder::kUpsideDown:
      CGContextTranslateCTM(c, w, h);
      CGContextScaleCTM(c, -1, -1);
      break;
    case IMVideoRecorder::kQuarterLeft:
    case IMVideoRecorder::kQuarterRight:
      CGContextTranslateCTM(c, w / 2, h / 2);
      CGContextRotateCTM(c, orientation == IMVideoRecorder::kQuarterLeft ? M_PI / 2 : -M_PI / 2);
      CGContextTranslateCTM(c, -h / 2, -w / 2);
      break;
    default:
      break;
  }
}

}  // namespace

bool IMVideoRecorder::watchIsReady() {
  return input_ && input_->isReadyForMoreMediaData() && (!operationQueue_ || operationQueue_->operationCount() == 0);
}

void IMVideoRecorder::watchSketchChanged(const CGContextRef& context, CGRect) {
  if (!operationQueue_) return;
  CGImageRef image = CGBitmapContextCreateImage(context);
  if (!image) return;
  const CGSize canvas = view_ ? view_->getCanvasSize() : size_;
  std::weak_ptr<IMVideoRecorder> weak = weak_from_this();
  operationQueue_->addOperationWithBlock([weak, image, canvas]() mutable {
    if (auto recorder = weak.lock()) recorder->recordFrame(image, canvas);
    image.reset();
  });
}

void IMVideoRecorder::recordFrame(const CGImageRef& image) {
  recordFrame(image, view_ ? view_->getCanvasSize() : size_);
}

void IMVideoRecorder::recordFrame(const CGImageRef& image, CGSize canvas) {
  const auto adaptor = adaptor_;
  if (!adaptor || !image) return;
  CVPixelBufferRef buffer;
  if (CVPixelBufferPoolCreatePixelBuffer(nullptr, adaptor->pixelBufferPool(), &buffer) != kCVReturnSuccess) return;
  CVPixelBufferLockBaseAddress(buffer, 0);
  const size_t w = size_t(size_.width), h = size_t(size_.height);
  {
    CGContextRef c = CGBitmapContextCreate(CVPixelBufferGetBaseAddress(buffer), w, h, 8, 4 * w,
                                           CGColorSpaceCreateDeviceRGB(), kCGImageAlphaNoneSkipFirst);
    if (c) {
      turn_context(c, orientation_, CGFloat(w), CGFloat(h));
      CGContextSetBlendMode(c, kCGBlendModeCopy);
      CGContextDrawImage(c, CGRectMake(0, 0, canvas.width * scale_, canvas.height * scale_), image);
    }
  }
  setDirty(CGRectNull);
  CVPixelBufferUnlockBaseAddress(buffer, 0);
  const int32_t frame = frameIndex_.load();
  adaptor->appendPixelBuffer(buffer, CMTimeMake(frame, int32_t(speed_ * 20)));
  frameIndex_ = frame + 1;
}
