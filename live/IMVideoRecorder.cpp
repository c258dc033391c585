// The recorder's class operations, the start of a part (its size rule:
// width up to a multiple of 16, height by the same ratio) and the
// finishing of a part, which holds the writer and a background task until
// the file is whole.
#include "live/IMVideoRecorder.h"

#include <cmath>
#include <vector>

#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "panels/IMAlertController.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/NSOperationQueue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_format.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/media/AVAssetWriter.h"
#include "platform/media/AVAssetWriterInput.h"
#include "platform/uikit/UIApplication.h"

namespace {

// The single slot for the current recorder, returned by reference so that the class operations can
// replace or empty it.
std::shared_ptr<IMVideoRecorder>& current() {
  static std::shared_ptr<IMVideoRecorder> recorder;
  return recorder;
}

// Writers finishing their parts, for finishingParts().
std::mutex& finishing_mutex() {
  static std::mutex m;
  return m;
}
// Weak entries, so the list itself keeps no writer alive. Access it with finishing_mutex held.
std::vector<std::weak_ptr<AVAssetWriter>>& finishing_writers() {
  static std::vector<std::weak_ptr<AVAssetWriter>> writers;
  return writers;
}

std::shared_ptr<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }

// Numbers start at 0, giving "Recording0.mov". Both canResume and the adoption of old parts rely
// on that first number.
std::string part_name(uint32_t index) { return "Recording" + std::to_string(index) + ".mov"; }

// The output size for canvas (cw, ch) at scale s, turned for orientations
// 3 and 4, its width then widened to a multiple of 16; `scale` follows.
CGSize part_size(CGSize canvas, int64_t orientation, float* scale) {
  // Adding 0.5 before the floor rounds to the nearest whole pixel.
  float w = std::floor(float(canvas.width * double(*scale) + 0.5));
  float h = std::floor(float(canvas.height * double(*scale) + 0.5));
  if (orientation == IMVideoRecorder::kQuarterLeft || orientation == IMVideoRecorder::kQuarterRight) std::swap(w, h);
  // A width that already fits must skip this step, as adding 16 would widen it by a full 16. A
  // zero width skips it too, which avoids dividing by zero.
  if (int64_t(w) % 16 != 0) {
    // A 1000 x 750 canvas at scale 0.5 gives 500 x 375. (500 + 16) with the low four bits cleared
    // is 512, the ratio is 1.024, the height becomes 384 and the scale 0.512.
    const float wider = float((int64_t(w) + 16) & ~int64_t(15));
    const float r = wider / w;
    h = std::floor(h * r);
    w = wider;
    *scale *= r;
  }
  return CGSizeMake(w, h);
}

const char* const kStartError =
    "There was an error starting the video recording. Please try different settings or resolution.";

// Finishes the writer's part on its own queue inside a background task, so
// a part is completed even when the application leaves the foreground.
void finish_part(const std::shared_ptr<AVAssetWriter>& writer) {
  {
    std::lock_guard<std::mutex> hold(finishing_mutex());
    auto& list = finishing_writers();
    // Dropping expired entries on each addition keeps the list from growing with the number of
    // parts recorded.
    std::erase_if(list, [](const auto& w) { return w.expired(); });
    list.push_back(writer);
  }
  auto app = UIApplication::sharedApplication();
  // Shared by the expiry handler and the completion handler, which may run on different threads.
  auto task = std::make_shared<std::atomic<UIBackgroundTaskIdentifier>>(UIBackgroundTaskInvalid);
  auto end = [app, task] {
    // The exchange hands the identifier to whichever handler comes first; the other sees the
    // invalid value, so the task is ended once.
    const UIBackgroundTaskIdentifier id = task->exchange(UIBackgroundTaskInvalid);
    if (id != UIBackgroundTaskInvalid) app->endBackgroundTask(id);
  };
  // The identifier is stored before finishing begins, so that the completion handler finds it.
  task->store(app->beginBackgroundTaskWithName("Recording part", end));
  writer->finishWritingWithCompletionHandler(end);
}

}  // namespace

// Forwards the canvas watch to the recorder while it exists.
class IMVideoRecorder::Watcher : public SketchWatchDelegate {
 public:
  // The recorder owns its watcher, so a strong pointer back would form a cycle and the destructor
  // would never run.
  explicit Watcher(std::weak_ptr<IMVideoRecorder> recorder) : recorder_(std::move(recorder)) {}
  bool watchIsReady() override {
    auto r = recorder_.lock();
    // A recorder that has gone counts as not ready.
    return r && r->watchIsReady();
  }
  void watchSketchChanged(const CGContextRef& context, CGRect rect) override {
    if (auto r = recorder_.lock()) r->watchSketchChanged(context, rect);
  }

 private:
  std::weak_ptr<IMVideoRecorder> recorder_;
};

// ---- class operations ----

std::shared_ptr<IMVideoRecorder> IMVideoRecorder::createWithView(const std::shared_ptr<SketchView>& view) {
  // Shared ownership is required, because starting a part calls weak_from_this. The previous
  // recorder loses its slot here; if nothing else holds it, its destructor finishes an open part.
  current() = std::make_shared<IMVideoRecorder>(view);
  return current();
}

std::shared_ptr<IMVideoRecorder> IMVideoRecorder::currentRecorder() { return current(); }

// Empties the slot; a recorder still held elsewhere lives on.
void IMVideoRecorder::free() { current().reset(); }

bool IMVideoRecorder::isRecording() { return current() && current()->recording(); }

void IMVideoRecorder::markDirty(CGRect rect) {
  // Areas accumulate: each mark enlarges the stored rectangle instead of replacing it.
  if (const auto& recorder = current()) recorder->setDirty(CGRectUnion(recorder->dirty(), rect));
}

void IMVideoRecorder::connectCanvas() { SketchViewHost::recorderMarkDirty() = &IMVideoRecorder::markDirty; }

void IMVideoRecorder::pause() {
  const auto recorder = current();
  if (!recorder) return;
  recorder->stop();
  recorder->cleanUp();
  // Marks the parts on disk as a deliberate pause, so checkForUnfinished doesn't report them. The
  // recorder stays in its slot for resumeWithView.
  defaults()->setBool(true, "recPaused");
}

void IMVideoRecorder::resumeWithView(const std::shared_ptr<SketchView>& view) {
  // A recorder left from a canvas that has gone cannot record this one.
  if (!current() || current()->view() != view) createWithView(view);
  const auto d = defaults();
  d->setBool(false, "recPaused");
  // Continues with the size and orientation saved by the last start. The footage goes into a new
  // part with the lowest free number.
  current()->startWithSizeAndOrientation(d->floatForKey("recResSize"), d->boolForKey("recResIncludeZoom"),
                                         d->boolForKey("recResIncludeUI"), d->integerForKey("recOrientation"));
}

void IMVideoRecorder::stopCurrent() {
  if (const auto recorder = current()) recorder->stop();
}

// Part 0 stands for the whole recording, since a start takes the lowest free number.
bool IMVideoRecorder::canResume() { return NSFileManager::defaultManager()->fileExistsAtPath(getFilenameForPart(0)); }

// First moves parts found in the temporary directory into the recording folder, then tells whether
// a recording was left that the user didn't pause.
bool IMVideoRecorder::checkForUnfinished() {
  const auto fm = NSFileManager::defaultManager();
  NSErrorPtr error;
  if (!fm->fileExistsAtPath(recordingFolder()) && !fm->createDirectoryAtPath(recordingFolder(), true, &error))
    im_log("Error creating recording dir: %s", error ? error->localizedDescription().c_str() : "");
  std::string tmp = NSTemporaryDirectory();
  if (!tmp.empty() && tmp.back() != '/') tmp += '/';
  for (uint32_t i = 0; i < kMaxParts; ++i) {
    const std::string old = tmp + part_name(i);
    // Parts are taken in sequence, so the first missing number ends the search.
    if (!fm->fileExistsAtPath(old)) break;
    fm->moveItemAtPath(old, getFilenameForPart(i));
  }
  // Tested after the move, so a paused recording has its parts in place as well.
  if (defaults()->boolForKey("recPaused")) return false;
  return canResume();
}

void IMVideoRecorder::clearUnfinished() {
  defaults()->setBool(false, "recPaused");
  const auto fm = NSFileManager::defaultManager();
  // Goes through all the numbers without stopping at a gap, so parts beyond a missing one are
  // removed too.
  for (uint32_t i = 0; i < kMaxParts; ++i) {
    const std::string path = getFilenameForPart(i);
    if (fm->fileExistsAtPath(path)) fm->removeItemAtPath(path);
  }
}

// The trailing slash is needed: getFilenameForPart appends the name directly.
std::string IMVideoRecorder::recordingFolder() { return NSHomeDirectory() + "/Library/Caches/recording/"; }

std::string IMVideoRecorder::getFilenameForPart(uint32_t index) { return recordingFolder() + part_name(index); }

size_t IMVideoRecorder::finishingParts() {
  std::lock_guard<std::mutex> hold(finishing_mutex());
  auto& list = finishing_writers();
  // A part leaves the count when the last owner lets go of its writer, not at a change of status.
  std::erase_if(list, [](const auto& w) { return w.expired(); });
  return list.size();
}

// Codes 0 and 4, like unknown ones, count as upright. The two quarter turns make part_size swap
// width and height.
int64_t IMVideoRecorder::orientationForViewCode(int code) {
  switch (code) {
    case 1: case 5: return kUpsideDown;
    case 2: case 6: return kQuarterLeft;
    case 3: case 7: return kQuarterRight;
    default: return kUpright;
  }
}

// ---- one recorder ----

IMVideoRecorder::IMVideoRecorder(const std::shared_ptr<SketchView>& view) : view_(view) {}

IMVideoRecorder::~IMVideoRecorder() {
  if (operationQueue_) {
    operationQueue_->cancelAllOperations();
    // Cancelling doesn't interrupt an operation already running, so the wait is needed before the
    // members it may use are destroyed.
    operationQueue_->waitUntilAllOperationsAreFinished();
  }
  if (view_ && watcher_) view_->removeWatch(watcher_);
  // A part still open is finished rather than cut off.
  if (writer_ && writer_->status() == AVAssetWriterStatusWriting) finish_part(writer_);
  cleanUp();
}

CGRect IMVideoRecorder::dirty() const {
  // The lock covers the copy, so a reader can't see a half-written rectangle.
  std::lock_guard<std::mutex> hold(dirtyMutex_);
  return dirty_;
}

void IMVideoRecorder::setDirty(CGRect rect) {
  std::lock_guard<std::mutex> hold(dirtyMutex_);
  dirty_ = rect;
}

void IMVideoRecorder::startWithSize(float scale, bool includeZooming, bool includeUI) {
  // Without a view the code is 0, which means upright.
  const int code = view_ ? view_->currentOrientation() : 0;
  startWithSizeAndOrientation(scale, includeZooming, includeUI, orientationForViewCode(code));
}

void IMVideoRecorder::startWithSizeAndOrientation(float scale, bool, bool, int64_t orientation) {
  // A start over an open part finishes that part first, so that it is
  // neither cut short nor left with a second watch on the canvas.
  if (recording_) stop();
  cleanUp();
  const auto d = defaults();
  d->setBool(false, "recPaused");
  // Saves the requested scale, not the one part_size adjusts below. Saving 0.512 in place of 0.5
  // would let a resumed part start from an already altered scale.
  d->setFloat(scale, "recResSize");
  d->setInteger(orientation, "recOrientation");
  frameIndex_ = 0;
  scale_ = scale;
  // Must be set before openWriter, which derives the fragment interval from it.
  speed_ = 1.0f;
  const auto fm = NSFileManager::defaultManager();
  fm->createDirectoryAtPath(recordingFolder(), true);
  // Searches for the lowest free number, so existing parts aren't overwritten: with 0 and 1 on
  // disk the new part is 2.
  uint32_t part = 0;
  while (part < kMaxParts && fm->fileExistsAtPath(getFilenameForPart(part))) ++part;
  if (part == kMaxParts) {
    im_log("Recording: all %u parts exist; no part can start", kMaxParts);
    showStartError(NSLocalizedString(kStartError, ""));
    return;
  }
  const CGSize canvas = view_ ? view_->getCanvasSize() : CGSizeZero;
  size_ = part_size(canvas, orientation, &scale_);
  orientation_ = orientation;
  // openWriter has already shown the alert and released what it made.
  if (!openWriter(getFilenameForPart(part))) return;
  if (writer_->startWriting()) {
    // The writer accepts a session only after startWriting has succeeded. Each part has its own
    // timeline starting at zero.
    writer_->startSessionAtSourceTime(kCMTimeZero);
    // Made here because weak_from_this doesn't work in the constructor; later parts reuse the same
    // watcher.
    if (!watcher_) watcher_ = std::make_shared<Watcher>(weak_from_this());
    if (view_) view_->addWatch(watcher_, size_, 0.05f);
    operationQueue_ = std::make_shared<NSOperationQueue>();
    // One operation at a time, so work for one part doesn't overlap.
    operationQueue_->setMaxConcurrentOperationCount(1);
    recording_ = true;
    return;
  }
  if (const NSErrorPtr error = writer_->error()) {
    IMAlertController::alertWithTitle(NSLocalizedString("Error", ""), error->localizedDescription());
    im_log("%s", error->localizedDescription().c_str());
  }
  // The writer is released before its file is deleted. Removing the file frees the number and
  // keeps canResume from taking a failed start for a recording.
  cleanUp();
  fm->removeItemAtPath(getFilenameForPart(part));
}

bool IMVideoRecorder::openWriter(const std::string& path) {
  NSErrorPtr error;
  const int w = int(size_.width), h = int(size_.height);
  writer_ = AVAssetWriter::assetWriterWithURL(NSURL::fileURLWithPath(path), AVFileTypeQuickTimeMovie, &error);
  if (writer_) {
    // At speed 1 this is 200/20, a fragment every 10 seconds. Fragments keep a movie readable up
    // to the last one if writing is cut off.
    writer_->setMovieFragmentInterval(CMTimeMake(int64_t(200 * speed_), int32_t(20 * speed_)));
    input_ = AVAssetWriterInput::assetWriterInputWithMediaType(
        AVMediaTypeVideo,
        NSAny::dictionary({{AVVideoCodecKey, AVVideoCodecTypeH264}, {AVVideoWidthKey, w}, {AVVideoHeightKey, h}}));
  }
  // Either both writer and input exist afterwards or neither does, so callers can rely on the
  // return value.
  if (!writer_ || !input_) {
    im_log("%s", error ? error->localizedDescription().c_str() : "cannot create the part's writer");
    writer_.reset();
    input_.reset();
    showStartError(NSLocalizedString(kStartError, ""));
    return false;
  }
  // Frames come from live drawing, so the input should stay ready for them instead of optimising
  // for throughput.
  input_->setExpectsMediaDataInRealTime(true);
  // The pixel buffers get the same width and height as the encoded video, so frames need no
  // scaling.
  adaptor_ = AVAssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
      input_, NSAny::dictionary({{kCVPixelBufferPixelFormatTypeKey, int(kCVPixelFormatType_32ARGB)},
                                 {kCVPixelBufferWidthKey, w},
                                 {kCVPixelBufferHeightKey, h}}));
  // Inputs have to be added before startWriting, which the caller invokes next.
  writer_->addInput(input_);
  return true;
}

void IMVideoRecorder::showStartError(const std::string& message) {
  IMAlertController::alertWithTitle(NSLocalizedString("Error", ""), message);
}

// Ends the part in a fixed order: queued work, canvas watch, then the file. Calling it with
// nothing open is harmless, as each step checks for its object.
void IMVideoRecorder::stop() {
  if (operationQueue_) {
    operationQueue_->cancelAllOperations();
    operationQueue_->waitUntilAllOperationsAreFinished();
    operationQueue_.reset();
  }
  if (view_ && watcher_) view_->removeWatch(watcher_);
  recording_ = false;
  // Finishing is valid just for a writer in the writing state; one that failed or never started is
  // merely released.
  if (writer_ && writer_->status() == AVAssetWriterStatusWriting) finish_part(writer_);
  cleanUp();
}

// Releases the objects without completing the file, so an open part must go through finish_part
// first.
void IMVideoRecorder::cleanUp() {
  adaptor_.reset();
  input_.reset();
  writer_.reset();
}
