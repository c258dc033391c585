#pragma once
// The local web share screen: while it is open, a browser on the same
// network lists the sketches, sees their thumbnails and downloads each one
// as a single-file document, from the address the screen shows. The
// server lives from the view's loading until the screen goes; the status
// line shows each request for 2.5 s.
//
//   auto share = IMWebShare::initWithNibName();
//   share->setDoneBlock([] { ... });
//   parent->presentViewController(share, true);
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Components/WebShare/IMWebConnection.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIViewController.h"

class HTTPServer;
class NSTimer;
class UILabel;
class UINavigationBar;
class UITextView;

class IMWebShare : public UIViewController, public UITextFieldDelegate {
 public:
  // Where the server listens: the port tried first (any free one when it
  // is taken) and the IPv4 address ("" for every interface). Tests move
  // both.
  struct ServerOptions {
    uint16_t port = 8080;
    std::string interface;
  };
  static ServerOptions& serverOptions();

  // Observes the status notification and schedules the first status.
  static std::shared_ptr<IMWebShare> initWithNibName(const std::string& nibName = "", const std::string& bundle = "");
  ~IMWebShare() override;
  std::string className() const override { return "IMWebShare"; }

  // The page and slot templates ("WebShare.html", "WebShareSlot.html"),
  // loaded when a screen's view loads and let go when a screen goes; safe
  // from any thread.
  static std::string pageTemplate();
  static std::string slotTemplate();

  void loadView() override;
  void viewDidLoad() override;
  void doneTapped();
  // "Waiting for connections..." while the server runs, else "Inactive".
  void updateStatus();
  void wifiNotification(const NSNotification& notification);
  bool textFieldShouldBeginEditing(UITextField&) override { return false; }
  // Any orientation on a pad, portrait otherwise.
  bool shouldAutorotateToInterfaceOrientation(int orientation) const;

  const std::function<void()>& doneBlock() const { return doneBlock_; }
  void setDoneBlock(std::function<void()> block) { doneBlock_ = std::move(block); }
  const std::shared_ptr<HTTPServer>& httpServer() const { return httpServer_; }
  const std::shared_ptr<UITextField>& addressField() const { return addressField_; }
  const std::shared_ptr<UILabel>& statusLabel() const { return statusLabel_; }
  const std::shared_ptr<UITextView>& textView() const { return textView_; }
  const std::shared_ptr<UINavigationBar>& navBar() const { return navBar_; }

 private:
  bool startServer();
  void loadTemplates();
  void scheduleStatusUpdate(double seconds);
  void cancelStatusUpdates();

  std::shared_ptr<HTTPServer> httpServer_;
  std::function<void()> doneBlock_;
  std::shared_ptr<NSTimer> statusTimer_;
  std::shared_ptr<UITextField> addressField_;
  std::shared_ptr<UILabel> statusLabel_;
  std::shared_ptr<UITextView> textView_;
  std::shared_ptr<UINavigationBar> navBar_;
};
