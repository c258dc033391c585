// The live-stream session. Start values come from a web form, so each is
// read with its documented range and falls back to its default outside it;
// the create request percent-encodes keys and values. After a failed create
// request the stop request still goes (stream 0) and the stopped
// notification comes twice, as callers expect.
#include "live/LiveStream.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "community/IMNetwork.h"
#include "canvas/SketchView.h"
#include "brushes/settings/BrushSettingsBase.h"
#include "brushes/tool_table.h"
#include "live/LiveStreamFrames.h"
#include "live/LiveStreamOutput.h"
#include "panels/IMAlertController.h"
#include "platform/base/im_log.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIKeyboard.h"
#include "live/StreamCaptureControl.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "util/json_get.h"

namespace {
std::weak_ptr<SketchView>& attached() {
  static std::weak_ptr<SketchView> sketch;
  return sketch;
}
std::function<bool()>& streamingCheck() {
  static std::function<bool()> check;
  return check;
}
std::shared_ptr<LiveStream>& session() {
  static std::shared_ptr<LiveStream> current;
  return current;
}
// Host-clock ticks (nanoseconds of the process clock, as audio time stamps).
double hostNow() { return double(AudioGetCurrentHostTime()); }
// A number from the form inside [lo, hi], else the default.
float ranged(const NSDictionary& params, const char* key, float def, float lo, float hi) {
  const float v = json_get_float(params, key, def);
  return std::isfinite(v) && v >= lo && v <= hi ? v : def;
}
std::string bundleValue(const char* key) {
  return NSBundle::mainBundle()->objectForInfoDictionaryKey(key).stringValue();
}
}  // namespace

// --- the process's session ---------------------------------------------------

void LiveStream::beginStreamingSketch(const std::shared_ptr<SketchView>& sketch, const NSDictionary& params) {
  session() = std::make_shared<LiveStream>(sketch, params);
  session()->startStream();
}

void LiveStream::endStreaming() {
  stopAudio();
  if (auto s = std::move(session())) s->stopStream();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMStreamStoppedNotification);
}

bool LiveStream::isStreaming() { return session() || (streamingCheck() && streamingCheck()()); }
void LiveStream::setStreamingCheck(std::function<bool()> check) { streamingCheck() = std::move(check); }
int64_t LiveStream::streamId() { return session() ? session()->streamId_ : 0; }
std::shared_ptr<LiveStream> LiveStream::current() { return session(); }

void LiveStream::sketchAttach(const std::shared_ptr<SketchView>& sketch) {
  attached() = sketch;
  if (session()) session()->sketch_ = sketch;
}

void LiveStream::sketchDetach(const std::shared_ptr<SketchView>& sketch) {
  if (!sketch) return;
  if (attached().lock() == sketch) attached().reset();
  if (session() && session()->sketch_.lock() == sketch) session()->sketch_.reset();
}

std::shared_ptr<SketchView> LiveStream::attachedSketch() { return attached().lock(); }

// --- one session --------------------------------------------------------------

LiveStream::LiveStream(const std::shared_ptr<SketchView>& sketch, NSDictionary params)
    : output_(LiveStreamOutput::create()), params_(std::move(params)), sketch_(sketch), baseTime_(hostNow()) {
  NSNotificationCenter::defaultCenter()->addObserver(observer_, IMStreamBufferingNotification, NSAny(),
                                                     [this](const NSNotification&) { onNetworkBuffering(); });
  for (const char* name : {UIKeyboardWillShowNotification, UIKeyboardWillHideNotification})
    NSNotificationCenter::defaultCenter()->addObserver(observer_, name, NSAny(),
                                                       [this](const NSNotification&) { animationActive_ = true; });
  for (const char* name : {UIKeyboardDidShowNotification, UIKeyboardDidHideNotification})
    NSNotificationCenter::defaultCenter()->addObserver(observer_, name, NSAny(),
                                                       [this](const NSNotification&) { animationActive_ = false; });
}

LiveStream::~LiveStream() {
  NSNotificationCenter::defaultCenter()->removeObserver(observer_.get());
  cancelCaptureThread();
}

std::string LiveStream::createAddress(const NSDictionary& params) {
  std::string url = IMNetwork::urlStringWithPath("/stream/create") + "?device=ipad&version=" +
                    IMNetwork::urlEncode(bundleValue("CFBundleShortVersionString")) +
                    "&build=" + IMNetwork::urlEncode(bundleValue("CFBundleVersion"));
  for (auto& [key, value] : params.dictionaryItems())
    url += "&" + IMNetwork::urlEncode(key) + "=" + IMNetwork::urlEncode(value.stringValue());
  return url;
}

void LiveStream::readSettings() {
  rate_ = ranged(params_, "rate", 0.2f, 0.05f, 60);
  rateLimit_ = ranged(params_, "rateLimit", 2.5f, rate_, 600);
  realtimeAudio_ = params_["realtimeAudio"].isString() && params_["realtimeAudio"].string() == "true";
  realtimeAudioDuration_ = ranged(params_, "realtimeAudioDuration", 2, 0.25f, 30);
  realtimeAudioKbps_ = static_cast<int>(ranged(params_, "realtimeAudioKbps", 16, 8, 320));
  syncMainThread_ = json_get_bool(params_, "syncMain", false);
  fullscreen_ = params_["fullscreen"].isString() && params_["fullscreen"].string() == "true";
  imageSize_ = static_cast<int>(ranged(params_, "imageSize", 512, 16, 4096));
  interpQuality_ = json_get_int(params_, "interpQuality", 0);
  if (interpQuality_ < 0 || interpQuality_ > 3) interpQuality_ = 0;
}

void LiveStream::startStream() {
  const std::string address = createAddress(params_);
  readSettings();
  std::weak_ptr<LiveStream> weak = weak_from_this();
  IMNetwork::postTo(address, NSAny::dictionary(), [weak](const NSAny& reply) {
    if (auto self = weak.lock()) self->onCreateReply(reply);
  });
}

void LiveStream::onCreateReply(const NSAny& reply) {
  if (!reply.isDictionary() || !reply["error"].isNil()) {
    endStreamWithError("stream");
    return;
  }
  streamId_ = json_get_uint64(reply, "streamId", 0);
  output_ = LiveStreamOutput::create();
  output_->connect(reply);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMStreamStartedNotification, NSAny(),
                                                              NSAny::dictionary({{"streamId", streamId_}}));
  startCapture();
}

// Canvas mode: the canvas's watch delivers the changed region scaled so that
// the longer side is 512; a canvas attached later is not watched. Full-screen
// mode: the capture thread, which waits for a canvas.
void LiveStream::startCapture() {
  auto sketch = sketch_.lock();
  if (sketch) {
    if (auto* compositor = sketch->compositor()) compositor->shadowComposite(true);
    shadowing_ = true;
    watched_ = sketch;
  }
  if (fullscreen_) {
    startCaptureThread();
    return;
  }
  if (!sketch) return;
  const CGSize size = sketch->getCanvasSize();
  const float s = 512.0f / static_cast<float>(std::max(size.width, size.height));
  sketch->addWatch(shared_from_this(), CGSizeMake(std::floor(size.width * s), std::floor(size.height * s)), rate_);
}

void LiveStream::endStreamWithError(const std::string&) {
  dispatch_async(dispatch_get_main_queue(), [] {
    IMAlertController::alertWithTitle("Error",
                                      "There was an error connecting to the Inkmoor servers, please try again in a bit.");
    NSNotificationCenter::defaultCenter()->postNotificationName(IMStreamStoppedNotification);
    LiveStream::endStreaming();
  });
}

void LiveStream::stopStream() {
  NSNotificationCenter::defaultCenter()->removeObserver(observer_.get());
  const std::string address = IMNetwork::urlStringWithPath("/stream/stop") +
                              "?version=" + IMNetwork::urlEncode(bundleValue("CFBundleShortVersionString")) +
                              "&build=" + IMNetwork::urlEncode(bundleValue("CFBundleVersion")) +
                              "&stream=" + std::to_string(streamId_);
  IMNetwork::postTo(address, NSAny::dictionary(), [](const NSAny&) {});
  cancelCaptureThread();
  output_.reset();
  if (converter_) converter_->cancel();
  converter_.reset();
  if (shadowing_ && watched_) {
    if (!fullscreen_) watched_->removeWatch(shared_from_this());
    if (auto* compositor = watched_->compositor()) compositor->shadowComposite(false);
  }
  shadowing_ = false;
  watched_.reset();
  sketch_.reset();
}

void LiveStream::onNetworkBuffering() { rate_ = std::min(2 * rate_.load(), rateLimit_); }

bool LiveStream::watchIsReady() { return output_ && output_->isReady(); }

void LiveStream::watchSketchChanged(const CGContextRef& context, CGRect rect) {
  const int x = static_cast<int>(rect.origin.x), y = static_cast<int>(rect.origin.y);
  const int w = static_cast<int>(rect.size.width), h = static_cast<int>(rect.size.height);
  if (w <= 0 || h <= 0) return;
  uint32_t* pixels = ContextGetScaledRect(context, x, y, w, h, w, h);
  NSBytes jpeg = JpegDataFromPixels(pixels, w, h);
  std::free(pixels);
  uploadFrame(std::move(jpeg), rect,
              CGSizeMake(CGBitmapContextGetWidth(context), CGBitmapContextGetHeight(context)));
}

void LiveStream::uploadFrame(NSBytes jpeg, CGRect rect, CGSize frameSize) {
  auto sketch = sketch_.lock();
  if (!sketch || !sketch->brushColor() || !output_) return;
  CGFloat r = 0, g = 0, b = 0, a = 0;
  sketch->brushColor()->getRed(&r, &g, &b, &a);
  char color[8];
  std::snprintf(color, sizeof color, "%02X%02X%02X", int(std::lround(r * 255)) & 255, int(std::lround(g * 255)) & 255,
                int(std::lround(b * 255)) & 255);
  static const char* const kShapes[] = {"Freehand", "Line", "Circle", "Square", "Triangle"};
  const int shape = sketch->shapeMode();
  double f = 0;
  const CGPoint pos = framePosition(*sketch, frameSize, &f);
  const char* blend = im_layer_blend_name(sketch->toolBlend());
  const auto settings = sketch->getBrushSettings();
  const double brushSize = settings ? settings->size() : 0;
  auto fmt = [](double v) { return std::to_string(v); };
  NSAny meta = NSAny::dictionary({
      {"tool", tool_name(static_cast<int>(sketch->tool())).value_or("")},
      {"color", std::string(color)},
      {"blend", blend ? blend : ""},
      {"shape", kShapes[shape >= 1 && shape <= 4 ? shape : 0]},
      {"streamId", std::to_string(streamId_)},
      {"x", std::to_string(int(rect.origin.x))},
      {"y", std::to_string(int(rect.origin.y))},
      {"size", fmt(brushSize * f)},
      {"posX", fmt(pos.x)},
      {"posY", fmt(pos.y)},
      {"orient", "1"},
      {"sw", std::to_string(int(frameSize.width))},
      {"sh", std::to_string(int(frameSize.height))},
      {"time", machTimeToSeconds(hostNow() - baseTime_)},
  });
  output_->outputVideo(std::move(jpeg), meta);
}
