// The live stream's full-screen capture: a thread "StreamingThread" that,
// at the session's rate, has the main thread draw the application window
// into one of two alternating bitmap contexts, flips it so that row 0 is
// the top, and sends the rectangle that changed since the other one. The
// window is drawn on the main thread only: views are not thread-safe.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <pthread.h>

#include "canvas/SketchView.h"
#include "community/IMWebViewController.h"
#include "live/LiveStream.h"
#include "live/LiveStreamFrames.h"
#include "live/LiveStreamOutput.h"
#include "live/StreamCaptureControl.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

namespace {
// Captures the window repeatedly and uploads what changed. startCaptureThread runs
// recordingThread, which waits out the frame interval, has captureOnMain draw on the main thread,
// then flips, compares and compresses on its own thread and returns to the main thread for
// uploadFrame. The two contexts swap roles each round, so the one not drawn into holds the
// previous frame. A shared control object carries cancellation to the thread's sleeps and
// main-thread calls.
double captureClock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// The first window, in window order, with no screen or the main screen.
std::shared_ptr<UIWindow> streamedWindow() {
  auto app = UIApplication::sharedApplication();
  if (!app) return nullptr;
  for (auto& window : app->windows())
    if (!window->screen() || window->screen() == UIScreen::mainScreen()) return window;
  return nullptr;
}
// Rows are exactly w * 4 bytes with no padding, so the pixels can be compared as one packed array
// of 32-bit values. Zeroing gives the first frame a blank one to be compared with.
CGContextRef zeroedContext(int w, int h) {
  CGContextRef c = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, size_t(w) * 4, CGColorSpaceCreateDeviceRGB(),
                                         kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
  if (c) std::memset(CGBitmapContextGetData(c), 0, size_t(w) * size_t(h) * 4);
  return c;
}
void flipRows(const CGContextRef& c) {
  auto* p = static_cast<uint8_t*>(CGBitmapContextGetData(c));
  const size_t stride = CGBitmapContextGetBytesPerRow(c), h = CGBitmapContextGetHeight(c);
  std::vector<uint8_t> row(stride);
  // Swaps rows from the outside in: with 5 rows, 0 and 4, then 1 and 3, while row 2 stays. The
  // height must be at least 1, or h - 1 would wrap; captureOnMain refuses smaller frames.
  for (size_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
    std::memcpy(row.data(), p + top * stride, stride);
    std::memcpy(p + top * stride, p + bottom * stride, stride);
    std::memcpy(p + bottom * stride, row.data(), stride);
  }
}
}  // namespace

void LiveStream::startCaptureThread() {
  capture_ = std::make_shared<StreamCaptureControl>();
  // The thread keeps its own share of the control, so that stays alive whatever happens to
  // capture_. The stream itself is held by bare pointer and must outlive the thread.
  thread_ = std::thread([this, control = capture_] {
    pthread_setname_np(pthread_self(), "StreamingThread");
    recordingThread(control);
  });
}

void LiveStream::cancelCaptureThread() {
  // Cancel comes before the join, because the loop ends only on cancellation or when a sleep or
  // main-thread call returns false.
  if (capture_) capture_->cancel();
  if (thread_.joinable()) thread_.join();
  capture_.reset();
}

void LiveStream::recordingThread(const std::shared_ptr<StreamCaptureControl>& control) {
  CGContextRef contexts[2];
  int current = 0;
  double lastCapture = 0;
  while (!control->cancelled()) {
    // rate_ is the interval in seconds, not frames per second: at 0.5 with 0.2 s gone, the thread
    // sleeps 0.3 s. It is read anew each round, so a change applies from the next one.
    const double since = captureClock() - lastCapture, rate = rate_.load();
    if (since < rate && !control->sleepFor(rate - since)) break;
    double idle = 0;
    CGSize frame{};
    current ^= 1;
    if (!control->onMain([&] { idle = captureOnMain(contexts, current, &frame); })) break;
    // Nothing was drawn, so the swap is undone and the last real frame remains the one to compare
    // with. Without this, the next round would draw over it.
    if (idle > 0) {
      current ^= 1;
      if (!control->sleepFor(idle)) break;
      continue;
    }
    lastCapture = captureClock();
    flipRows(contexts[current]);
    const int w = int(frame.width), h = int(frame.height);
    const auto* now = static_cast<const uint32_t*>(CGBitmapContextGetData(contexts[current]));
    const auto* before = static_cast<const uint32_t*>(CGBitmapContextGetData(contexts[current ^ 1]));
    const auto tile = stream_changed_rect(before, now, w, h);
    // An unchanged frame sends nothing.
    if (!tile) continue;
    // Source and target sizes are equal, so this cuts the tile out unscaled. The caller owns the
    // returned pixels and frees them once the JPEG is made.
    uint32_t* pixels = ContextGetScaledRect(contexts[current], tile->x, tile->y, tile->w, tile->h, tile->w, tile->h);
    NSBytes jpeg = JpegDataFromPixels(pixels, tile->w, tile->h);
    std::free(pixels);
    const CGRect rect = CGRectMake(tile->x, tile->y, tile->w, tile->h);
    if (!control->onMain([&] { uploadFrame(std::move(jpeg), rect, frame); })) break;
  }
}

// Returns 0 when a frame was drawn, otherwise the seconds to wait before the next try: 0.1 while
// the output isn't ready, 1 for the other obstacles.
double LiveStream::captureOnMain(CGContextRef contexts[2], int current, CGSize* frame) {
  auto app = UIApplication::sharedApplication();
  if (!sketch_.lock() || animationActive_ || (app && app->applicationState() == UIApplicationStateBackground)) return 1;
  if (IMWebViewController::isOpen()) return 1;
  if (!output_ || !output_->isReady()) return 0.1;
  auto key = app ? app->keyWindow() : nullptr;
  if (!key) key = streamedWindow();
  if (!key) return 1;
  const CGSize size = key->bounds().size;
  if (size.width <= 0 || size.height <= 0) return 1;
  float s;
  int w, h;
  // The longer side becomes imageSize_ and the shorter keeps the proportion, rounded down. A 320
  // by 480 window at imageSize_ 960 gives s = 2 and a 640 by 960 frame.
  if (size.width <= size.height) {
    s = float(imageSize_) / float(size.height), h = imageSize_, w = int(size.width * s);
  } else {
    s = float(imageSize_) / float(size.width), w = imageSize_, h = int(size.height * s);
  }
  if (w < 1 || h < 1) return 1;
  // A new size, such as after a rotation, replaces both contexts, so frames of different sizes are
  // never compared.
  if (!contexts[0] || int(CGBitmapContextGetWidth(contexts[0])) != w || int(CGBitmapContextGetHeight(contexts[0])) != h) {
    contexts[0] = zeroedContext(w, h);
    contexts[1] = zeroedContext(w, h);
    if (!contexts[0] || !contexts[1]) return 1;
  }
  const CGContextRef& c = contexts[current];
  // The contexts are reused, so the scale must be undone after drawing; a factor of 2 would
  // otherwise become 4 the next time.
  CGContextSaveGState(c);
  CGContextSetInterpolationQuality(c, CGInterpolationQuality(interpQuality_));
  CGContextScaleCTM(c, s, s);
  getScreenshot(c);
  CGContextRestoreGState(c);
  *frame = CGSizeMake(w, h);
  return 0;
}

// The window's transform is applied about its centre (layers here anchor
// at their centre).
void LiveStream::getScreenshot(const CGContextRef& context) {
  auto window = streamedWindow();
  if (!window) return;
  const CGRect bounds = window->bounds();
  CGContextSaveGState(context);
  CGContextTranslateCTM(context, window->center().x, window->center().y);
  CGContextConcatCTM(context, window->transform());
  CGContextTranslateCTM(context, -bounds.size.width * 0.5, -bounds.size.height * 0.5);
  // drawViewHierarchyInRect draws into UIKit's current context, so this one has to be made current
  // first and popped afterwards.
  UIGraphicsPushContext(context);
  window->drawViewHierarchyInRect(bounds, false);
  UIGraphicsPopContext();
  CGContextRestoreGState(context);
}

// The latest touch in frame pixels, and the factor from points (full
// screen: the window; canvas mode: canvas pixels) to frame pixels.
CGPoint LiveStream::framePosition(const SketchView& sketch, CGSize frameSize, double* scale) const {
  CGPoint touch = sketch.latestTouchPosition();
  // A joinable capture thread marks full-screen mode; otherwise the canvas is streamed. A canvas
  // 1000 wide in a frame 500 wide gives 0.5, so a touch at (200, 100) lands at (100, 50). An
  // unknown width gives a factor of 0 and the position (0, 0).
  if (!thread_.joinable()) {
    const CGSize canvas = sketch.getCanvasSize();
    *scale = canvas.width > 0 ? frameSize.width / canvas.width : 0;
  } else {
    auto screen = UIScreen::mainScreen();
    const double width = screen ? screen->bounds().size.width : 0;
    *scale = width > 0 ? frameSize.width / width : 0;
    // The touch goes from canvas coordinates to those of the sketch's parent, then to the
    // window's, which a null target view stands for.
    touch = CGPointApplyAffineTransform(touch, sketch.overlayMapping());
    if (auto parent = sketch.superview()) touch = parent->convertPointToView(touch, nullptr);
  }
  return CGPointMake(touch.x * *scale, touch.y * *scale);
}
