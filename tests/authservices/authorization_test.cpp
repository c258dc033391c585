// The Apple ID authorization stand-in: what each answer of the sheet
// brings the delegate, when a sheet cannot show, and the button's
// availability by system version.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/authservices/ASAuthorizationAppleIDButton.h"
#include "platform/authservices/ASAuthorizationController.h"
#include "platform/foundation/im_device.h"
#include "platform/uikit/UIDevice.h"
#include "tests/uikit/uikit_fixture.h"

namespace {

// Records what the controller reports, and gives the window it is told.
struct Recorder : ASAuthorizationControllerDelegate, ASAuthorizationControllerPresentationContextProviding {
  std::vector<std::shared_ptr<ASAuthorization>> authorizations;
  std::vector<NSErrorPtr> errors;
  ASPresentationAnchor anchor;
  int asked = 0;
  void authorizationControllerDidCompleteWithAuthorization(ASAuthorizationController&,
                                                           const std::shared_ptr<ASAuthorization>& a) override {
    authorizations.push_back(a);
  }
  void authorizationControllerDidCompleteWithError(ASAuthorizationController&, const NSErrorPtr& e) override {
    errors.push_back(e);
  }
  ASPresentationAnchor presentationAnchorForAuthorizationController(ASAuthorizationController&) override {
    ++asked;
    return anchor;
  }
};

class AuthorizationTest : public UIKitTest {
 protected:
  void TearDown() override {
    ASAuthorizationController::setResponder(nullptr);
    UIKitTest::TearDown();
  }
  std::shared_ptr<ASAuthorizationController> controllerFor(const std::shared_ptr<Recorder>& r) {
    auto request = ASAuthorizationAppleIDProvider::make()->createRequest();
    request->setRequestedScopes({ASAuthorizationScopeFullName, ASAuthorizationScopeEmail});
    auto c = ASAuthorizationController::make({request});
    c->setDelegate(r);
    c->setPresentationContextProvider(r);
    return c;
  }
};

TEST_F(AuthorizationTest, EachAnswerReachesTheDelegateOnceAfterTheCall) {
  struct Case {
    const char* name;
    ASAuthorizationController::Answer answer;
    long errorCode;  // 0: an authorization
  } cases[] = {
      {"apple id", ASAuthorizationController::credentialAnswer(
                       std::make_shared<ASAuthorizationAppleIDCredential>("a1", "a@b.c")), 0},
      {"password", ASAuthorizationController::credentialAnswer(std::make_shared<ASPasswordCredential>("u", "p")), 0},
      {"cancelled", ASAuthorizationController::errorAnswer(ASAuthorizationErrorCanceled), ASAuthorizationErrorCanceled},
      {"failed", ASAuthorizationController::errorAnswer(ASAuthorizationErrorFailed), ASAuthorizationErrorFailed},
      {"no credential", {}, ASAuthorizationErrorInvalidResponse},
      {"past the requests", ASAuthorizationController::credentialAnswer(
                                std::make_shared<ASPasswordCredential>("u", "p"), 3),
       ASAuthorizationErrorInvalidResponse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = std::make_shared<Recorder>();
    r->anchor = window_;
    auto controller = controllerFor(r);
    controller->performRequests();
    ASSERT_TRUE(controller->isShowingSheet());
    EXPECT_EQ(controller->presentationAnchor(), window_);
    ASSERT_EQ(ASAuthorizationController::showingSheets().size(), 1u);
    controller.reset();  // the showing sheet keeps its controller
    auto showing = ASAuthorizationController::showingSheets().front();
    EXPECT_TRUE(showing->answer(c.answer));
    EXPECT_FALSE(showing->answer(c.answer)) << "a sheet ends once";
    EXPECT_TRUE(r->authorizations.empty() && r->errors.empty()) << "nothing is told inside the call";
    im_run_loop_drain();
    ASSERT_EQ(r->authorizations.size() + r->errors.size(), 1u);
    if (c.errorCode == 0) {
      EXPECT_EQ(r->authorizations[0]->credential(), c.answer.credential);
      EXPECT_EQ(r->authorizations[0]->provider(), showing->authorizationRequests()[0]->provider());
    } else {
      EXPECT_EQ(r->errors[0]->domain(), ASAuthorizationErrorDomain);
      EXPECT_EQ(r->errors[0]->code(), c.errorCode);
    }
    EXPECT_TRUE(ASAuthorizationController::showingSheets().empty());
  }
}

TEST_F(AuthorizationTest, ASheetNeedsRequestsAndAWindow) {
  auto r = std::make_shared<Recorder>();
  auto none = ASAuthorizationController::make({});
  none->setDelegate(r);
  none->setPresentationContextProvider(r);
  none->performRequests();
  auto noWindow = controllerFor(r);  // the provider gives no window
  noWindow->performRequests();
  auto noProvider = controllerFor(r);
  noProvider->setPresentationContextProvider(nullptr);
  noProvider->performRequests();
  im_run_loop_drain();
  ASSERT_EQ(r->errors.size(), 3u);
  EXPECT_EQ(r->errors[0]->code(), ASAuthorizationErrorNotHandled);
  EXPECT_EQ(r->errors[1]->code(), ASAuthorizationErrorFailed);
  EXPECT_EQ(r->errors[2]->code(), ASAuthorizationErrorFailed);
  EXPECT_TRUE(ASAuthorizationController::showingSheets().empty());

  // The responder answers as the sheet shows; a second perform while it
  // shows is ignored.
  r->anchor = window_;
  r->errors.clear();
  int shown = 0;
  ASAuthorizationController::setResponder([&](ASAuthorizationController& c) -> std::optional<ASAuthorizationController::Answer> {
    ++shown;
    if (shown == 1) return std::nullopt;
    EXPECT_EQ(c.authorizationRequests().size(), 1u);
    return ASAuthorizationController::errorAnswer(ASAuthorizationErrorCanceled);
  });
  auto twice = controllerFor(r);
  twice->performRequests();
  twice->performRequests();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(twice->performCount(), 2);
  twice->answer(ASAuthorizationController::errorAnswer(ASAuthorizationErrorUnknown));
  controllerFor(r)->performRequests();
  im_run_loop_drain();
  ASSERT_EQ(r->errors.size(), 2u);
  EXPECT_EQ(r->errors[0]->code(), ASAuthorizationErrorUnknown);
  EXPECT_EQ(r->errors[1]->code(), ASAuthorizationErrorCanceled);
}

TEST_F(AuthorizationTest, TheButtonExistsFromSystemThirteenAndNamesItsType) {
  struct Case {
    const char* version;
    bool available;
  } versions[] = {{"12.4", false}, {"13.0", true}, {"17.2", true}};
  for (const auto& c : versions) {
    auto profile = im_device_profile();
    profile.systemVersion = c.version;
    im_device_set_profile(profile);
    EXPECT_EQ(ASAuthorizationAppleIDButton::isAvailable(), c.available) << c.version;
  }
  EXPECT_EQ(ASAuthorizationAppleIDButton::make()->caption(), "Sign in with Apple");
  EXPECT_EQ(ASAuthorizationAppleIDButton::make(ASAuthorizationAppleIDButtonTypeContinue,
                                               ASAuthorizationAppleIDButtonStyleWhite)->caption(),
            "Continue with Apple");

  // A tap inside sends touch-up-inside.
  auto button = ASAuthorizationAppleIDButton::make();
  button->setFrame(CGRectMake(10, 10, 300, 44));
  window_->addSubview(button);
  int taps = 0;
  button->addTarget(nullptr, [&](UIControl&, const std::shared_ptr<UIEvent>&) { ++taps; }, UIControlEventTouchUpInside);
  injector_->down(0, CGPointMake(100, 30), now());
  injector_->up(0, CGPointMake(100, 30), now() + 0.05);
  EXPECT_EQ(taps, 1);
}

}  // namespace
