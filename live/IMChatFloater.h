#pragma once
// The stream chat floater: a dock panel over the drawing screen showing
// the community's chat page, with a toolbar to start and stop the live
// stream of its canvas (through the start sheet), record the voice for it,
// change its size, open the community menu and close it. Chat text typed
// into its corner button reaches the page as a JSON string literal, so no
// text can end the script it is passed in. Typing belongs to it: the
// drawing screen ignores single-key commands while one is among its
// subviews. Main thread only.
#include <memory>
#include <string>

#include "panels/IMDockPanel.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_url.h"
#include "platform/media/SystemSound.h"
#include "platform/net/NSURLRequest.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKUIDelegate.h"

class ChatButton;
class LevelMeterViewController;
class SketchView;
class UIBarButtonItem;
class UIToolbar;
class UIViewController;
class WKWebView;

inline constexpr const char* IMChatExpandedNotification = "IMChatExpandedNotification";

class IMChatFloater : public IMDockPanel,
                      public WKNavigationDelegate,
                      public WKUIDelegate,
                      public UIPopoverControllerDelegate {
 public:
  static constexpr CGFloat kToolbarHeight = 44;
  static constexpr double kLiveAudioDelay = 0.5, kClipDelay = 0.75;

  explicit IMChatFloater(CGRect frame);
  ~IMChatFloater() override;
  static std::shared_ptr<IMChatFloater> initWithFrame(CGRect frame);
  std::string className() const override { return "IMChatFloater"; }

  std::shared_ptr<SketchView> sketch() const { return sketch_.lock(); }
  void setSketch(const std::shared_ptr<SketchView>& sketch) { sketch_ = sketch; }
  std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
  void setParentViewController(const std::shared_ptr<UIViewController>& parent) { parent_ = parent; }

  // --- Addresses ---
  static std::string generalChatAddress();
  static std::string streamChatAddress(long streamId);
  // The size step "chat-size" asks for (the device default when it names none).
  static int storedSize();
  // The title shown for a page title: at most 24 characters, then "...".
  static std::string shortTitle(const std::string& title);
  // The script that hands `text` to the page.
  static std::string chatScript(const std::string& text);

  // --- Toolbar actions ---
  void onStreamButton();
  void startRecording();
  void onTitleTapped();
  void toggleSize();
  void onBurgerButton();
  void close();
  void recordBegin(const std::shared_ptr<LevelMeterViewController>& meter);
  void levelMeterTapped();

  // --- Stream events ---
  void streamStarted(const NSNotification& note);
  void streamStopped(const NSNotification& note);

  void navigateToUrl(const std::shared_ptr<NSURL>& url);
  void setSize(int size, bool animated);
  int size() const { return size_; }
  CGFloat height() const { return height_; }
  bool shouldLoadURL(const NSURLRequest& request);
  // Button 1 of the start-stream question starts a stream with no parameters.
  void alertViewClickedButtonAtIndex(long index);
  void layoutSubviews() override;

  // --- Parts a test or the drawing screen reach ---
  const std::shared_ptr<UIToolbar>& toolbar() const { return toolbar_; }
  const std::shared_ptr<UIBarButtonItem>& streamButton() const { return streamButton_; }
  const std::shared_ptr<UIBarButtonItem>& recordButton() const { return recordButton_; }
  const std::shared_ptr<UIBarButtonItem>& titleItem() const { return title_; }
  const std::shared_ptr<WKWebView>& webView() const { return wkView_; }
  const std::shared_ptr<ChatButton>& chatButton() const { return chatButton_; }
  const std::shared_ptr<UIPopoverController>& popover() const { return popover_; }
  SystemSoundID blip() const { return blip_; }
  SystemSoundID blop() const { return blop_; }

  // --- Web view delegates ---
  void decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                       std::function<void(WKNavigationActionPolicy)> decisionHandler) override;
  void didFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) override;
  void webViewWebContentProcessDidTerminate(WKWebView&) override;
  void runJavaScriptAlertPanelWithMessage(WKWebView&, const std::string& message, const WKFrameInfo&,
                                          std::function<void()> completionHandler) override;
  void runJavaScriptConfirmPanelWithMessage(WKWebView&, const std::string& message, const WKFrameInfo&,
                                            std::function<void(bool)> completionHandler) override;
  void runJavaScriptTextInputPanelWithPrompt(WKWebView&, const std::string& prompt, const std::string& defaultText,
                                             const WKFrameInfo&,
                                             std::function<void(std::optional<std::string>)> completionHandler) override;
  // --- Popover delegate ---
  bool popoverControllerShouldDismissPopover(UIPopoverController&) override;

 private:
  std::shared_ptr<IMChatFloater> self();
  void build();
  void buildToolbar();
  void buildWebView();
  void observe();
  // The toolbar's items, the record button among them when asked.
  void updateToolbarItems(bool withRecordButton);
  void setStreamButtonTint(const char* colorKey);
  void setTitleText(const std::string& text);
  void runMenuAction(const std::string& action);
  void loadAddress(const std::string& address);

  SystemSoundID blip_ = 0, blop_ = 0;
  std::shared_ptr<ChatButton> chatButton_;
  CGFloat height_ = 320;
  CGFloat offset_ = 0;
  std::shared_ptr<UIPopoverController> popover_;
  std::shared_ptr<UIBarButtonItem> recordButton_;
  int size_ = 3;
  std::shared_ptr<UIBarButtonItem> streamButton_;
  std::shared_ptr<UIBarButtonItem> title_;
  std::shared_ptr<UIToolbar> toolbar_;
  std::shared_ptr<WKWebView> wkView_;
  std::weak_ptr<UIViewController> parent_;
  std::weak_ptr<SketchView> sketch_;
  std::shared_ptr<int> observer_ = std::make_shared<int>();
};
