// The chat floater starts and stops the live stream of its canvas on
// request; it observes only while it lives, and only its own canvas streams.
#include "live/IMChatFloater.h"

#include "canvas/SketchView.h"
#include "live/LiveStream.h"
#include "platform/foundation/ns_notification_center.h"

IMChatFloater::IMChatFloater(CGRect frame) : UIView(frame) {}

IMChatFloater::~IMChatFloater() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

std::shared_ptr<IMChatFloater> IMChatFloater::initWithFrame(CGRect frame) {
  auto floater = std::make_shared<IMChatFloater>(frame);
  floater->observe();
  return floater;
}

void IMChatFloater::observe() {
  auto center = NSNotificationCenter::defaultCenter();
  auto self = std::static_pointer_cast<IMChatFloater>(shared_from_this());
  std::weak_ptr<IMChatFloater> weak = self;
  center->addObserver(self, IMStreamStartNotification, NSAny(), [weak](const NSNotification& note) {
    auto floater = weak.lock();
    auto sketch = floater ? floater->sketch() : nullptr;
    if (!sketch || LiveStream::isStreaming()) return;
    const NSAny params = note.object();
    LiveStream::beginStreamingSketch(sketch, params.isDictionary() ? params : NSAny::dictionary());
  });
  center->addObserver(self, IMStreamStopNotification, NSAny(), [weak](const NSNotification&) {
    if (weak.lock() && LiveStream::isStreaming()) LiveStream::endStreaming();
  });
}
