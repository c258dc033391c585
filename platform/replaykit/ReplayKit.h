#pragma once
// Screen recording and broadcasting. This system has no screen recorder
// and no broadcast services: the recorder, the service picker, the
// broadcast controller and the recording preview here do what their
// script says (ReplayKitScript: availability, each step's error, the
// broadcast's address) and call their handlers and delegates on the main
// queue or, as the platform may, on a worker thread. Tests play the
// user's part in the picker and the service's part in a broadcast. Unless
// a script says otherwise nothing is available: recording fails and the
// picker does not load, each with an error that says so.
//
//   RPScreenRecorder::sharedRecorder()->startRecordingWithHandler([](const NSErrorPtr& e) { ... });
//   RPBroadcastActivityViewController::loadWithHandler([](auto picker, const NSErrorPtr& e) { ... });
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIViewController.h"

class RPBroadcastController;
class RPBroadcastActivityViewController;
class RPPreviewViewController;

// The error code of a user who declined.
inline constexpr long RPRecordingErrorUserDeclined = -5801;
inline constexpr const char* RPRecordingErrorDomain = "com.apple.ReplayKit.RPRecordingErrorDomain";

struct ReplayKitScript {
  bool available = false;           // the recorder can record and broadcast
  bool handlersOnMainQueue = true;  // else on a worker thread
  NSErrorPtr startRecordingError, stopRecordingError, pickerLoadError, startBroadcastError, finishBroadcastError;
  std::string broadcastURL = "https://broadcast.example.net/live/1";
};
void im_replaykit_set_script(ReplayKitScript script);
ReplayKitScript im_replaykit_script();
// A fresh recorder and the default script (between tests).
void im_replaykit_reset();

class RPPreviewViewControllerDelegate {
 public:
  virtual ~RPPreviewViewControllerDelegate() = default;
  virtual void previewControllerDidFinish(RPPreviewViewController& controller) = 0;
  virtual void previewControllerDidFinishWithActivityTypes(RPPreviewViewController& controller,
                                                           const std::set<std::string>& activityTypes) = 0;
};

// The recording's preview and share sheet.
class RPPreviewViewController : public UIViewController {
 public:
  std::string className() const override { return "RPPreviewViewController"; }
  std::shared_ptr<RPPreviewViewControllerDelegate> previewControllerDelegate() const { return delegate_.lock(); }
  void setPreviewControllerDelegate(std::weak_ptr<RPPreviewViewControllerDelegate> d) { delegate_ = std::move(d); }
  // The user shares through `activityTypes`, then closes the preview.
  void userFinishes(const std::set<std::string>& activityTypes = {});

 private:
  std::weak_ptr<RPPreviewViewControllerDelegate> delegate_;
};

class RPScreenRecorder {
 public:
  static std::shared_ptr<RPScreenRecorder> sharedRecorder();

  bool isAvailable() const;
  bool isRecording() const { return recording_; }
  bool isCameraEnabled() const { return cameraEnabled_; }
  void setCameraEnabled(bool enabled) { cameraEnabled_ = enabled; }
  bool isMicrophoneEnabled() const { return microphoneEnabled_; }
  void setMicrophoneEnabled(bool enabled) { microphoneEnabled_ = enabled; }
  // The camera's picture while the camera is on and a recording or a
  // broadcast runs; else null.
  std::shared_ptr<UIView> cameraPreviewView();

  void startRecordingWithHandler(std::function<void(const NSErrorPtr&)> handler);
  void stopRecordingWithHandler(
      std::function<void(const std::shared_ptr<RPPreviewViewController>&, const NSErrorPtr&)> handler);

  // Whether a broadcast runs (kept by the broadcast controller).
  void setBroadcasting(bool broadcasting) { broadcasting_ = broadcasting; }

 private:
  bool recording_ = false, broadcasting_ = false, cameraEnabled_ = false, microphoneEnabled_ = false;
  std::shared_ptr<UIView> cameraView_;
};

class RPBroadcastControllerDelegate {
 public:
  virtual ~RPBroadcastControllerDelegate() = default;
  virtual void broadcastControllerDidFinishWithError(RPBroadcastController& controller, const NSErrorPtr& error) = 0;
  virtual void broadcastControllerDidUpdateServiceInfo(RPBroadcastController& controller, const NSAny& info) = 0;
};

// One broadcast to the service the user picked.
class RPBroadcastController : public std::enable_shared_from_this<RPBroadcastController> {
 public:
  bool isBroadcasting() const { return broadcasting_; }
  bool isPaused() const { return paused_; }
  std::shared_ptr<NSURL> broadcastURL() const { return url_; }
  std::shared_ptr<RPBroadcastControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<RPBroadcastControllerDelegate> d) { delegate_ = std::move(d); }

  void startBroadcastWithHandler(std::function<void(const NSErrorPtr&)> handler);
  void finishBroadcastWithHandler(std::function<void(const NSErrorPtr&)> handler);
  void pauseBroadcast() { paused_ = broadcasting_; }
  void resumeBroadcast() { paused_ = false; }

  // The service ends the broadcast by itself (with an error or none).
  void serviceEnds(const NSErrorPtr& error = nullptr);

 private:
  friend class RPBroadcastActivityViewController;
  bool broadcasting_ = false, paused_ = false;
  std::shared_ptr<NSURL> url_;
  std::weak_ptr<RPBroadcastControllerDelegate> delegate_;
};

class RPBroadcastActivityViewControllerDelegate {
 public:
  virtual ~RPBroadcastActivityViewControllerDelegate() = default;
  virtual void broadcastActivityViewControllerDidFinish(RPBroadcastActivityViewController& picker,
                                                        const std::shared_ptr<RPBroadcastController>& controller,
                                                        const NSErrorPtr& error) = 0;
};

// The system's sheet of broadcast services.
class RPBroadcastActivityViewController : public UIViewController {
 public:
  std::string className() const override { return "RPBroadcastActivityViewController"; }
  static void loadWithHandler(
      std::function<void(const std::shared_ptr<RPBroadcastActivityViewController>&, const NSErrorPtr&)> handler);
  std::shared_ptr<RPBroadcastActivityViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<RPBroadcastActivityViewControllerDelegate> d) { delegate_ = std::move(d); }

  // The user picks a service (answers the new broadcast controller), or
  // declines (RPRecordingErrorUserDeclined), or the picker fails with `error`.
  std::shared_ptr<RPBroadcastController> userPicksService();
  void userDeclines();
  void userFails(const NSErrorPtr& error);

 private:
  void finish(const std::shared_ptr<RPBroadcastController>& controller, const NSErrorPtr& error);
  std::weak_ptr<RPBroadcastActivityViewControllerDelegate> delegate_;
};
