#pragma once
// The one live-stream session of the process: it asks the community service
// for a stream, hands the reply to the output, and in canvas mode receives
// the changed canvas through a canvas watch, sending each changed tile as a
// JPEG with its drawing metadata. Start values a web form delivers are
// checked: one outside its range takes its default. In full-screen mode a
// capture thread "StreamingThread" grabs the window instead; the window is
// drawn only on the main thread. Class operations: main thread only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "canvas/SketchWatch.h"
#include "platform/foundation/ns_any.h"
#include "platform/media/AACFileConverter.h"
#include "platform/media/AudioQueue.h"

class SketchView;
class AudioClipRecorder;
class AudioStreamer;
class LiveStreamOutput;
class StreamCaptureControl;

inline constexpr const char* IMStreamStartNotification = "IMStreamStartNotification";
inline constexpr const char* IMStreamStopNotification = "IMStreamStopNotification";
inline constexpr const char* IMStreamStartedNotification = "IMStreamStartedNotification";
inline constexpr const char* IMStreamStoppedNotification = "IMStreamStoppedNotification";

class LiveStream : public SketchWatchDelegate,
                   public AACFileConverterDelegate,
                   public std::enable_shared_from_this<LiveStream> {
 public:
  // Where the stream's audio goes instead of the output, when set: live
  // pieces (M4A, parameters) and clips (M4A path, parameters, completion).
  struct AudioOutputHook {
    std::function<void(const NSBytes& m4a, const NSDictionary& params)> piece;
    std::function<void(const std::string& path, const NSDictionary& params, std::function<void()> completion)> clip;
  };

  // --- the process's session ---
  static void beginStreamingSketch(const std::shared_ptr<SketchView>& sketch, const NSDictionary& params);
  static void endStreaming();
  // True while a session exists (from its creation on), or the check set
  // by another streaming road answers true.
  static bool isStreaming();
  static void setStreamingCheck(std::function<bool()> check);
  // The current session's stream id; 0 when none runs or none was given yet.
  static int64_t streamId();
  static void sketchAttach(const std::shared_ptr<SketchView>& sketch);
  static void sketchDetach(const std::shared_ptr<SketchView>& sketch);
  static std::shared_ptr<SketchView> attachedSketch();
  static std::shared_ptr<LiveStream> current();
  static void setAudioOutputHook(AudioOutputHook hook);

  // --- the microphone of the current session (LiveStreamAudio.cpp) ---
  // Starts recording: live pieces with realtimeAudio, else a clip. Answers
  // the queue (for a level meter); null without a session or on failure.
  static AudioQueueRef beginRecording();
  static void endRecording();
  static bool isRecording();
  static bool realtimeAudio();
  // The clip recorder and the live streamer while they exist.
  static const AudioClipRecorder* clipRecorder();
  static std::shared_ptr<AudioStreamer> audioStreamer();

  // --- one session ---
  LiveStream(const std::shared_ptr<SketchView>& sketch, NSDictionary params);
  ~LiveStream() override;
  void startStream();
  void stopStream();
  void endStreamWithError(const std::string& error);
  // The create reply (nil when the request failed).
  void onCreateReply(const NSAny& reply);
  void uploadFrame(NSBytes jpeg, CGRect rect, CGSize frameSize);
  double machTimeToSeconds(double ticks) const { return ticks / 1e9; }
  void onNetworkBuffering();
  // Full-screen mode: the capture thread's body, and the window drawing
  // (main thread) into a context scaled to the window's size in points.
  void recordingThread(const std::shared_ptr<StreamCaptureControl>& control);
  void getScreenshot(const CGContextRef& context);
  bool capturingFullScreen() const { return thread_.joinable(); }

  bool watchIsReady() override;
  void watchSketchChanged(const CGContextRef& context, CGRect rect) override;

  // The create request's address: every start value percent-encoded.
  static std::string createAddress(const NSDictionary& params);
  float rate() const { return rate_.load(); }
  float rateLimit() const { return rateLimit_; }
  int imageSize() const { return imageSize_; }
  float realtimeAudioDuration() const { return realtimeAudioDuration_; }
  int realtimeAudioKbps() const { return realtimeAudioKbps_; }
  bool sessionRealtimeAudio() const { return realtimeAudio_; }
  uint32_t audioFrame() const { return audioFrame_; }
  double audioDuration() const { return audioDuration_; }
  // A clip's M4A is ready: it goes to the output, and both files are
  // deleted once it is sent.
  void AACFileConverterDidFinishConversion(const std::shared_ptr<AACFileConverter>& converter) override;
  bool fullscreen() const { return fullscreen_; }
  int64_t sessionStreamId() const { return streamId_; }
  const std::shared_ptr<LiveStreamOutput>& output() const { return output_; }

 private:
  // Stops and drops the live streamer and the clip recorder.
  static void stopAudio();
  void readSettings();
  void startCapture();
  void startCaptureThread();
  void cancelCaptureThread();
  CGPoint framePosition(const SketchView& sketch, CGSize frameSize, double* scale) const;
  // One pass's main-thread part: 0 drawn into `context` (made anew at the
  // window's size when it differs), else seconds to idle.
  double captureOnMain(CGContextRef contexts[2], int current, CGSize* frame);

  std::shared_ptr<LiveStreamOutput> output_;
  NSDictionary params_;
  std::atomic<float> rate_ = 0.2f;  // written on the main thread, read by the capture thread
  float rateLimit_ = 2.5f, realtimeAudioDuration_ = 2;
  int realtimeAudioKbps_ = 16, imageSize_ = 512, interpQuality_ = 0;
  bool realtimeAudio_ = false, fullscreen_ = false, syncMainThread_ = false, shadowing_ = false;
  bool animationActive_ = false;  // the keyboard is moving
  std::weak_ptr<SketchView> sketch_;
  std::shared_ptr<SketchView> watched_;  // the canvas the watch was registered with
  int64_t streamId_ = 0;
  double baseTime_;
  std::shared_ptr<int> observer_ = std::make_shared<int>();
  std::thread thread_;
  std::shared_ptr<StreamCaptureControl> capture_;
  uint32_t audioFrame_ = 0;   // clips recorded so far
  double audioDuration_ = 0;  // seconds of the last clip
  std::shared_ptr<AACFileConverter> converter_;
  struct ClipFiles;  // the clip's CAF and AAC files, held from the stop until removed
  std::shared_ptr<ClipFiles> clipFiles_;
};
