#pragma once
// Signs in to the community with an Apple ID, or links the Apple ID to the
// account in use: one platform button starts the authorization, the Apple
// user id and e-mail go to IMNetwork, and each reply of the service closes
// the screen with an alert. `doneBlock` runs only after a reply's
// dismissal; Cancel, a refused sheet and a password credential leave it unrun.
#include <functional>
#include <memory>
#include <string>

#include "platform/authservices/ASAuthorizationController.h"
#include "platform/uikit/UIViewController.h"

class ASAuthorizationAppleIDButton;

class IMLoginViewController : public UIViewController,
                              public ASAuthorizationControllerDelegate,
                              public ASAuthorizationControllerPresentationContextProviding {
 public:
  static std::shared_ptr<IMLoginViewController> make() { return std::make_shared<IMLoginViewController>(); }
  std::string className() const override { return "IMLoginViewController"; }

  // false: sign in (or make an account); true: link to the current account.
  bool linkingToAppleID() const { return linking_; }
  void setLinkingToAppleID(bool linking) { linking_ = linking; }
  const std::function<void()>& doneBlock() const { return doneBlock_; }
  void setDoneBlock(std::function<void()> block) { doneBlock_ = std::move(block); }

  void viewDidLoad() override;
  // The platform button (null on a system without it).
  const std::shared_ptr<ASAuthorizationAppleIDButton>& appleIDButton() const { return button_; }

  void handleAuthorizationAppleIDButtonPress();
  // Closes the screen, animated: popped when it was pushed onto a
  // navigation stack, else dismissed.
  void handleCancel();

  void viewDidDisappear(bool animated) override;
  void authorizationControllerDidCompleteWithAuthorization(ASAuthorizationController& controller,
                                                           const std::shared_ptr<ASAuthorization>& authorization) override;
  void authorizationControllerDidCompleteWithError(ASAuthorizationController& controller,
                                                   const NSErrorPtr& error) override;
  ASPresentationAnchor presentationAnchorForAuthorizationController(ASAuthorizationController& controller) override;

 private:
  std::shared_ptr<IMLoginViewController> self();
  // Closes the screen; once it is gone, shows `message` and runs doneBlock.
  void finishWithMessage(const std::string& message);
  // Pops or dismisses; `closed` runs once the screen is gone.
  void close(std::function<void()> closed);

  bool linking_ = false;
  std::function<void()> doneBlock_;
  std::shared_ptr<ASAuthorizationAppleIDButton> button_;
  std::function<void()> popped_;  // runs when a pop has taken the screen away
};
