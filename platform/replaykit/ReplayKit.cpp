// The scripted screen recorder and broadcast. Handlers run on the main
// queue or a worker thread as the script says, never inline in the call
// that caused them (as the platform's do).
#include "platform/replaykit/ReplayKit.h"

#include <mutex>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIView.h"

namespace {

std::mutex g_mutex;
ReplayKitScript& script() {
  static ReplayKitScript s;
  return s;
}
std::shared_ptr<RPScreenRecorder>& recorder() {
  static auto r = std::make_shared<RPScreenRecorder>();
  return r;
}

void deliver(std::function<void()> block) {
  const bool main = im_replaykit_script().handlersOnMainQueue;
  dispatch_async(main ? dispatch_get_main_queue() : dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 std::move(block));
}

}  // namespace

void im_replaykit_set_script(ReplayKitScript s) {
  std::lock_guard<std::mutex> hold(g_mutex);
  script() = std::move(s);
}

ReplayKitScript im_replaykit_script() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return script();
}

void im_replaykit_reset() {
  im_replaykit_set_script({});
  recorder() = std::make_shared<RPScreenRecorder>();
}

// --- recorder ---------------------------------------------------------------

std::shared_ptr<RPScreenRecorder> RPScreenRecorder::sharedRecorder() { return recorder(); }

bool RPScreenRecorder::isAvailable() const { return im_replaykit_script().available; }

std::shared_ptr<UIView> RPScreenRecorder::cameraPreviewView() {
  if (!cameraEnabled_ || !(recording_ || broadcasting_)) return nullptr;
  if (!cameraView_) {
    cameraView_ = std::make_shared<UIView>(CGRectMake(0, 0, 120, 160));
    cameraView_->setBackgroundColor(UIColor::colorWithWhite(0.2, 1));
  }
  return cameraView_;
}

void RPScreenRecorder::startRecordingWithHandler(std::function<void(const NSErrorPtr&)> handler) {
  NSErrorPtr error = isAvailable() ? im_replaykit_script().startRecordingError
                                   : NSError::errorWithDomain(RPRecordingErrorDomain, -5807, "Recording is not available.");
  if (!error) recording_ = true;
  deliver([handler = std::move(handler), error] {
    if (handler) handler(error);
  });
}

void RPScreenRecorder::stopRecordingWithHandler(
    std::function<void(const std::shared_ptr<RPPreviewViewController>&, const NSErrorPtr&)> handler) {
  const bool was = recording_;
  recording_ = false;
  NSErrorPtr error = im_replaykit_script().stopRecordingError;
  if (!was && !error) error = NSError::errorWithDomain(RPRecordingErrorDomain, -5803, "No recording is running.");
  auto preview = error ? nullptr : std::make_shared<RPPreviewViewController>();
  deliver([handler = std::move(handler), preview, error] {
    if (handler) handler(preview, error);
  });
}

void RPPreviewViewController::userFinishes(const std::set<std::string>& activityTypes) {
  auto d = delegate_.lock();
  if (!d) return;
  if (!activityTypes.empty()) d->previewControllerDidFinishWithActivityTypes(*this, activityTypes);
  d->previewControllerDidFinish(*this);
}

// --- broadcast --------------------------------------------------------------

void RPBroadcastController::startBroadcastWithHandler(std::function<void(const NSErrorPtr&)> handler) {
  const NSErrorPtr error = im_replaykit_script().startBroadcastError;
  if (!error) {
    broadcasting_ = true;
    RPScreenRecorder::sharedRecorder()->setBroadcasting(true);
  }
  deliver([handler = std::move(handler), error] {
    if (handler) handler(error);
  });
}

void RPBroadcastController::finishBroadcastWithHandler(std::function<void(const NSErrorPtr&)> handler) {
  const NSErrorPtr error = im_replaykit_script().finishBroadcastError;
  broadcasting_ = paused_ = false;
  RPScreenRecorder::sharedRecorder()->setBroadcasting(false);
  deliver([handler = std::move(handler), error] {
    if (handler) handler(error);
  });
}

void RPBroadcastController::serviceEnds(const NSErrorPtr& error) {
  broadcasting_ = paused_ = false;
  RPScreenRecorder::sharedRecorder()->setBroadcasting(false);
  auto self = shared_from_this();
  deliver([self, error] {
    if (auto d = self->delegate()) d->broadcastControllerDidFinishWithError(*self, error);
  });
}

void RPBroadcastActivityViewController::loadWithHandler(
    std::function<void(const std::shared_ptr<RPBroadcastActivityViewController>&, const NSErrorPtr&)> handler) {
  const ReplayKitScript script = im_replaykit_script();
  const NSErrorPtr error = script.available ? script.pickerLoadError
                                            : NSError::errorWithDomain(RPRecordingErrorDomain, -5807,
                                                                       "Screen broadcasting is not available.");
  auto picker = error ? nullptr : std::make_shared<RPBroadcastActivityViewController>();
  deliver([handler = std::move(handler), picker, error] {
    if (handler) handler(picker, error);
  });
}

std::shared_ptr<RPBroadcastController> RPBroadcastActivityViewController::userPicksService() {
  auto controller = std::make_shared<RPBroadcastController>();
  controller->url_ = NSURL::URLWithString(im_replaykit_script().broadcastURL);
  finish(controller, nullptr);
  return controller;
}

void RPBroadcastActivityViewController::userDeclines() {
  finish(nullptr, NSError::errorWithDomain(RPRecordingErrorDomain, RPRecordingErrorUserDeclined,
                                           "The user declined the broadcast."));
}

void RPBroadcastActivityViewController::userFails(const NSErrorPtr& error) { finish(nullptr, error); }

void RPBroadcastActivityViewController::finish(const std::shared_ptr<RPBroadcastController>& controller,
                                               const NSErrorPtr& error) {
  auto self = std::static_pointer_cast<RPBroadcastActivityViewController>(shared_from_this());
  deliver([self, controller, error] {
    if (auto d = self->delegate()) d->broadcastActivityViewControllerDidFinish(*self, controller, error);
  });
}
