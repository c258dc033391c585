#pragma once
// Performs authorization requests through the platform's sheet over a
// window. No sheet is drawn here: while one shows, the controller is
// listed among the showing sheets and a test answers it (at once through
// the responder, or later through answer()) with a credential or an error.
// Every outcome reaches the delegate on the main queue after the call that
// caused it returned, exactly once per performRequests.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/authservices/ASAuthorization.h"
#include "platform/foundation/ns_error.h"

class UIWindow;
class ASAuthorizationController;

using ASPresentationAnchor = std::shared_ptr<UIWindow>;

class ASAuthorizationControllerDelegate {
 public:
  virtual ~ASAuthorizationControllerDelegate() = default;
  virtual void authorizationControllerDidCompleteWithAuthorization(ASAuthorizationController&,
                                                                   const std::shared_ptr<ASAuthorization>&) {}
  virtual void authorizationControllerDidCompleteWithError(ASAuthorizationController&, const NSErrorPtr&) {}
};

class ASAuthorizationControllerPresentationContextProviding {
 public:
  virtual ~ASAuthorizationControllerPresentationContextProviding() = default;
  // The window the sheet shows over.
  virtual ASPresentationAnchor presentationAnchorForAuthorizationController(ASAuthorizationController&) = 0;
};

class ASAuthorizationController : public std::enable_shared_from_this<ASAuthorizationController> {
 public:
  explicit ASAuthorizationController(std::vector<std::shared_ptr<ASAuthorizationRequest>> requests)
      : requests_(std::move(requests)) {}
  static std::shared_ptr<ASAuthorizationController> make(std::vector<std::shared_ptr<ASAuthorizationRequest>> requests) {
    return std::make_shared<ASAuthorizationController>(std::move(requests));
  }
  const std::vector<std::shared_ptr<ASAuthorizationRequest>>& authorizationRequests() const { return requests_; }
  std::shared_ptr<ASAuthorizationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<ASAuthorizationControllerDelegate>& d) { delegate_ = d; }
  std::shared_ptr<ASAuthorizationControllerPresentationContextProviding> presentationContextProvider() const {
    return provider_.lock();
  }
  void setPresentationContextProvider(const std::shared_ptr<ASAuthorizationControllerPresentationContextProviding>& p) {
    provider_ = p;
  }

  // Asks the presentation context provider for its window and shows the
  // sheet over it. Fails (with the delegate told) without requests
  // (not handled) or without a window to show over (failed); ignored
  // while this controller's sheet already shows.
  void performRequests();

  // --- The sheet, as a test drives it ---
  // What the person does on the sheet: gives a credential for the request
  // at `request`, or ends with an error (cancelling is
  // ASAuthorizationErrorCanceled).
  struct Answer {
    std::shared_ptr<ASAuthorizationCredential> credential;
    NSErrorPtr error;
    size_t request = 0;
  };
  static Answer credentialAnswer(std::shared_ptr<ASAuthorizationCredential> credential, size_t request = 0);
  static Answer errorAnswer(long code);
  // Called when a sheet shows: an answer ends it at once, nullopt leaves it
  // showing. An empty responder (the default) leaves every sheet showing.
  using Responder = std::function<std::optional<Answer>(ASAuthorizationController&)>;
  static void setResponder(Responder responder);
  // The controllers whose sheets show now, oldest first.
  static std::vector<std::shared_ptr<ASAuthorizationController>> showingSheets();
  bool isShowingSheet() const { return showing_; }
  // The window the provider gave for the last sheet.
  ASPresentationAnchor presentationAnchor() const { return anchor_.lock(); }
  // How many times performRequests ran.
  int performCount() const { return performed_; }
  // Ends the showing sheet with `answer`; false when no sheet shows.
  bool answer(const Answer& answer);

 private:
  void complete(std::shared_ptr<ASAuthorization> authorization, NSErrorPtr error);

  std::vector<std::shared_ptr<ASAuthorizationRequest>> requests_;
  std::weak_ptr<ASAuthorizationControllerDelegate> delegate_;
  std::weak_ptr<ASAuthorizationControllerPresentationContextProviding> provider_;
  std::weak_ptr<UIWindow> anchor_;
  bool showing_ = false;
  int performed_ = 0;
};
