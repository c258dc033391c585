#pragma once
// The screen of one live shared drawing: the engine canvas (fitted to the
// view, moved by two-finger pinch, rotation and pan), the live stroke
// gesture, the session overlay, the size floater, a toolbar with undo,
// redo, the current colour and the stroke panel, and the sheets shown
// while joining. Without a room key it hosts once its document is open;
// with one it joins the given address and port.
//
// Leaving lets the document go, which stops the networking: nothing the
// screen hands out (sheet callbacks, panel and gesture blocks, the
// document's completion) holds the screen strongly, so a popped screen is
// really gone.
//
//   auto screen = SkDocumentViewController::make("key", "10.0.0.2", 8089);
//   screen->setHidesBottomBarWhenPushed(true);
//   nav->pushViewController(screen, true);
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colorlayers/ColorPreview.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIViewController.h"

class MTKView;
class NSNotification;
class SizeFloater;
class SkCanvasRender;
class SkChatOverlay;
class SkDocument;
class SkNetModalViewController;
class SkStrokeGesture;
class UIButton;
class UIColor;
class UIPinchGestureRecognizer;
class UIRotationGestureRecognizer;
class UIPanGestureRecognizer;
class UITapGestureRecognizer;
struct sk_client_s;

class SkDocumentViewController : public UIViewController,
                                 public UIGestureRecognizerDelegate,
                                 public UIPopoverControllerDelegate,
                                 public ColorPreviewDelegate {
 public:
  static constexpr CGFloat kMinZoom = 0.125, kMaxZoom = 8;
  static constexpr CGFloat kFitWidth = 1024;  // the canvas width in points the fitted view shows

  // Hosting: a new session file in Documents.
  SkDocumentViewController();
  // Joining the session of `roomKey` at `ip`:`port`.
  SkDocumentViewController(std::string roomKey, std::string ip, int64_t port);
  // Hosting, stored at `fileUrl` (a path).
  explicit SkDocumentViewController(std::string fileUrl);
  ~SkDocumentViewController() override;
  static std::shared_ptr<SkDocumentViewController> make() { return std::make_shared<SkDocumentViewController>(); }
  static std::shared_ptr<SkDocumentViewController> make(std::string roomKey, std::string ip, int64_t port) {
    return std::make_shared<SkDocumentViewController>(std::move(roomKey), std::move(ip), port);
  }
  std::string className() const override { return "SkDocumentViewController"; }

  // The port a hosting screen's server listens on (the session port; tests
  // pass 0 for a free one). Set before the view loads; screens made later
  // start from the default.
  void setHostingPort(uint16_t port) { hostingPort_ = port; }
  static void setDefaultHostingPort(uint16_t port);

  const std::shared_ptr<MTKView>& canvas() const { return canvas_; }
  const std::shared_ptr<SkChatOverlay>& chatOverlay() const { return chatOverlay_; }
  const std::shared_ptr<ColorPreview>& colorPreview() const { return colorPreview_; }
  const std::shared_ptr<SkDocument>& document() const { return document_; }
  const std::string& fileUrl() const { return fileUrl_; }
  const std::shared_ptr<SkNetModalViewController>& modalConnecting() const { return modalConnecting_; }
  const std::shared_ptr<SkNetModalViewController>& modalSyncing() const { return modalSyncing_; }
  const std::shared_ptr<UIPopoverController>& popover() const { return popover_; }
  const std::optional<std::string>& popoverKind() const { return popoverKind_; }
  const std::shared_ptr<SkCanvasRender>& render() const { return render_; }
  const std::optional<std::string>& sessionIp() const { return sessionIp_; }
  const std::optional<int64_t>& sessionPort() const { return sessionPort_; }
  const std::optional<std::string>& sessionRoomKey() const { return sessionRoomKey_; }
  const std::vector<std::shared_ptr<UIGestureRecognizer>>& simultaneousGestures() const {
    return simultaneousGestures_;
  }
  const std::shared_ptr<SizeFloater>& sizeFloater() const { return sizeFloater_; }
  const std::shared_ptr<SkStrokeGesture>& strokeGesture() const { return strokeGesture_; }
  const std::shared_ptr<UIButton>& toolbarButtonStroke() const { return toolbarButtonStroke_; }
  const std::shared_ptr<UITapGestureRecognizer>& undoGesture() const { return undoGesture_; }
  const std::shared_ptr<UITapGestureRecognizer>& redoGesture() const { return redoGesture_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillTransitionToSize(CGSize size) override;
  void viewDidLayoutSubviews() override;
  unsigned preferredScreenEdgesDeferringSystemGestures() const { return UIRectEdgeBottom; }

  // Toolbar actions.
  void handleNavigateBack();
  void handleLayersTapped() {}
  void handleUndoTapped();
  void handleRedoTapped();
  void handleToolsTapped();
  void handleSettingsTapped() {}
  void handleStrokeTapped();
  void handleMenuTapped();
  void handleStylusTapped() {}
  void colorPreviewWasTapped(const std::shared_ptr<ColorPreview>& preview) override;
  void dismissColorPanelAction();

  // Gesture handlers.
  void handleUndoGesture(UIGestureRecognizer& sender);
  void handleRedoGesture(UIGestureRecognizer& sender);
  void gesturePinchAction(UIGestureRecognizer& sender);
  void gestureRotationAction(UIGestureRecognizer& sender);
  void gesturePanAction(UIGestureRecognizer& sender);

  // Gesture and popover delegate answers.
  bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer& a,
                                                                           UIGestureRecognizer& b) override;
  bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer,
                                           const std::shared_ptr<UITouch>& touch) override;
  void popoverControllerDidDismissPopover(UIPopoverController& popover) override;

  // Notification handlers.
  void notifConnected(const NSNotification& note);
  void notifDisconnected(const NSNotification& note);
  void notifOpacityChanged(const NSNotification& note);
  void notifSizeChanged(const NSNotification& note);
  void notifSyncBegin(const NSNotification& note);
  void notifSyncEnd(const NSNotification& note);
  void notifSyncProgress(const NSNotification&) {}

  // The canvas transform fitted to a view of `size`.
  void resetCanvasTransform(CGSize size);
  // The zoom measure of a transform: sqrt of its determinant.
  static CGFloat zoomOf(CGAffineTransform t);

 private:
  std::shared_ptr<SkDocumentViewController> self();
  sk_client_s* localClient() const;
  void buildToolbar();
  void setBackground();
  void addRecognizers();
  void observe();
  void documentOpened();
  void startJoining();
  std::shared_ptr<SkNetModalViewController> makeSheet(const std::string& text);
  void dismissSheets();
  // Pops the screen and tells why in a one-button alert.
  void leaveWithError(const std::string& title, const std::string& message);
  void setPreviewColor(const std::shared_ptr<UIColor>& color);

  std::shared_ptr<MTKView> canvas_;
  std::shared_ptr<SkChatOverlay> chatOverlay_;
  std::shared_ptr<ColorPreview> colorPreview_;
  std::shared_ptr<SkDocument> document_;
  std::string fileUrl_;
  std::shared_ptr<SkNetModalViewController> modalConnecting_;
  std::shared_ptr<SkNetModalViewController> modalSyncing_;
  std::shared_ptr<UIPopoverController> popover_;
  std::optional<std::string> popoverKind_;
  std::shared_ptr<SkCanvasRender> render_;
  std::optional<std::string> sessionIp_;
  std::optional<int64_t> sessionPort_;
  std::optional<std::string> sessionRoomKey_;
  std::vector<std::shared_ptr<UIGestureRecognizer>> simultaneousGestures_;
  std::shared_ptr<SizeFloater> sizeFloater_;
  std::shared_ptr<SkStrokeGesture> strokeGesture_;
  std::shared_ptr<UIButton> toolbarButtonStroke_;
  std::shared_ptr<UITapGestureRecognizer> undoGesture_, redoGesture_;
  uint16_t hostingPort_;
};
