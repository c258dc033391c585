#pragma once
// The time-lapse recorder of the main canvas. A recording is a run of
// movie parts ("Recording0.mov" … "Recording255.mov" in the caches'
// "recording" folder): every start or resume writes the next part, so a
// recording survives pauses, the background and a relaunch. The canvas
// offers the recorder a scaled copy of itself through a watch (at most one
// every 0.05 s, only after a change); each copy becomes one frame at 20
// frames a second, encoded on the recorder's own serial queue.
//
//   auto recorder = IMVideoRecorder::createWithView(canvas);
//   recorder->startWithSize(0.5f, false, false);   // part N, orientation from the canvas
//   IMVideoRecorder::pause();                       // the part is finished; "recPaused"
//   IMVideoRecorder::resumeWithView(canvas);        // part N + 1
//
// Main thread, except recordFrame (the recorder's queue). A part being
// finished keeps its writer, and a background task, until the file is
// complete, whoever lets go of the recorder.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "canvas/SketchWatch.h"
#include "platform/cg/cg_geometry.h"
#include "platform/cg/cg_image.h"

class AVAssetWriter;
class AVAssetWriterInput;
class AVAssetWriterInputPixelBufferAdaptor;
class NSOperationQueue;
class SketchView;

class IMVideoRecorder : public SketchWatchDelegate, public std::enable_shared_from_this<IMVideoRecorder> {
 public:
  static constexpr uint32_t kMaxParts = 256;
  // How the canvas picture lies in the video.
  enum Orientation : int64_t { kUpright = 1, kUpsideDown = 2, kQuarterLeft = 3, kQuarterRight = 4 };

  // ---- the current recorder (class operations) ----
  // A new recorder of the view, which becomes the current one (an earlier
  // current recorder is let go).
  static std::shared_ptr<IMVideoRecorder> createWithView(const std::shared_ptr<SketchView>& view);
  static std::shared_ptr<IMVideoRecorder> currentRecorder();
  static void free();
  static bool isRecording();
  // With a current recorder, the rectangle joins its dirty rectangle.
  static void markDirty(CGRect rect);
  // Points the canvas's frame reports at markDirty.
  static void connectCanvas();
  // The canvas was panned, zoomed or turned on screen: nothing to do (the
  // recording follows the canvas's pixels).
  static void markPanZoom() {}
  // Stops the current recorder, lets its part go and remembers the pause.
  static void pause();
  // A new part with the settings of the last start (a recorder for the
  // view is made when none is current).
  static void resumeWithView(const std::shared_ptr<SketchView>& view);
  // Stops the current recorder, if any.
  static void stopCurrent();
  // Part 0 exists.
  static bool canResume();
  // Moves parts left in the temporary folder into the recording folder;
  // true when an unpaused recording waits to be resumed.
  static bool checkForUnfinished();
  // Forgets the pause and deletes every part.
  static void clearUnfinished();
  static std::string getFilenameForPart(uint32_t index);
  static std::string recordingFolder();
  // Parts whose files are still being finished (their writers alive).
  static size_t finishingParts();

  // ---- one recorder ----
  // Not yet current: createWithView makes a recorder and makes it current.
  explicit IMVideoRecorder(const std::shared_ptr<SketchView>& view);
  ~IMVideoRecorder() override;

  // Starts a part with the orientation the canvas is turned to. The two
  // flags are kept in the settings only.
  void startWithSize(float scale, bool includeZooming, bool includeUI);
  void startWithSizeAndOrientation(float scale, bool includeZooming, bool includeUI, int64_t orientation);
  // Waits for the frame being encoded, then finishes the part.
  void stop();
  void cleanUp();

  int32_t getFrame() const { return frameIndex_.load(); }
  CGSize getSize() const { return size_; }
  float getSpeed() const { return speed_; }
  float scale() const { return scale_; }
  int64_t orientation() const { return orientation_; }
  bool recording() const { return recording_; }
  CGRect dirty() const;
  void setDirty(CGRect rect);
  const std::shared_ptr<SketchView>& view() const { return view_; }
  const std::shared_ptr<AVAssetWriter>& writer() const { return writer_; }

  // Canvas watch: ready when the writer takes data and no frame is queued.
  bool watchIsReady() override;
  void watchSketchChanged(const CGContextRef& context, CGRect rect) override;
  // One frame from the picture (the recorder's queue): skipped without a
  // pixel buffer.
  void recordFrame(const CGImageRef& image);

  // The view's orientation code (0..7) as a video orientation.
  static int64_t orientationForViewCode(int code);

 private:
  void recordFrame(const CGImageRef& image, CGSize canvas);
  bool openWriter(const std::string& path);
  void showStartError(const std::string& message);
  class Watcher;

  std::shared_ptr<SketchView> view_;
  mutable std::mutex dirtyMutex_;
  CGRect dirty_ = CGRectNull;
  std::atomic<int32_t> frameIndex_{0};
  std::shared_ptr<NSOperationQueue> operationQueue_;
  int64_t orientation_ = kUpright;
  bool recording_ = false;
  float scale_ = 1;
  CGSize size_ = CGSizeZero;
  float speed_ = 1;
  std::shared_ptr<AVAssetWriterInputPixelBufferAdaptor> adaptor_;
  std::shared_ptr<AVAssetWriterInput> input_;
  std::shared_ptr<AVAssetWriter> writer_;
  // Receives the canvas watch for the recorder (holding it weakly), so the
  // watch can be removed even while the recorder goes away.
  std::shared_ptr<SketchWatchDelegate> watcher_;
};
