// The sign-in screen against the fake service, with the Apple ID sheet
// answered by the test: what each answer sends, what each reply shows and
// keeps, when doneBlock runs, and how the screen closes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "community/IMCredentials.h"
#include "community/IMLoginViewController.h"
#include "community/SkCommunityController.h"
#include "platform/authservices/ASAuthorizationAppleIDButton.h"
#include "platform/foundation/im_device.h"
#include "tests/community/community_screen_fixture.h"

namespace {

using Answer = ASAuthorizationController::Answer;

// Runs the sign-in screen through the steps a user takes: present puts it over a root screen,
// sheetAnswers fixes what the Apple ID sheet returns, and pressAndWaitForDone presses and waits.
// The tests then compare the fake's requests, the keychain and the shown alert. doneRuns_ and
// goneAtDone_ are filled by the block that present installs, so a test that replaces the block
// cannot use them.
class LoginScreenTest : public CommunityScreenTest {
 protected:
  // A root screen presenting the sign-in screen; `done` counts doneBlock
  // runs and whether the screen was gone at each.
  std::shared_ptr<IMLoginViewController> present(bool linking) {
    root_ = UIViewController::make();
    window_->setRootViewController(root_);
    auto login = IMLoginViewController::make();
    login->setLinkingToAppleID(linking);
    // The block is handed to the screen itself, so holding the screen strongly here could keep it
    // alive through its own block. goneAtDone_ becomes true only if the screen still exists and
    // nothing presents it any more.
    login->setDoneBlock([this, weak = std::weak_ptr<IMLoginViewController>(login)] {
      ++doneRuns_;
      auto l = weak.lock();
      goneAtDone_ = l && !l->presentingViewController();
    });
    root_->presentViewController(login, true);
    wait(1);
    return login;
  }
  // The sheet answers the next request with `answer`.
  static void sheetAnswers(Answer answer) {
    // The answer is copied into the responder, which is called after this function has returned.
    ASAuthorizationController::setResponder([answer](ASAuthorizationController&) { return answer; });
  }
  // An empty email stands for a credential without an address, as Apple gives it when the user has
  // authorized the app before.
  static Answer appleID(const char* user, std::optional<std::string> email) {
    return ASAuthorizationController::credentialAnswer(std::make_shared<ASAuthorizationAppleIDCredential>(user, email));
  }
  static std::string keychain(const char* key) {
    // A missing entry reads as "(none)", which keeps it apart from an entry holding an empty
    // string.
    NSAny v = IMCredentials::keychainString(key);
    return v.isNil() ? "(none)" : v.string();
  }
  // Presses the button and waits for doneBlock.
  bool pressAndWaitForDone(IMLoginViewController& login) {
    // Calls the handler directly instead of sending a touch. doneRuns_ must be 0 beforehand,
    // because a count left from an earlier case would make the wait succeed at once.
    login.handleAuthorizationAppleIDButtonPress();
    return waitUntil([&] { return doneRuns_ > 0; });
  }

  std::shared_ptr<UIViewController> root_;
  int doneRuns_ = 0;
  bool goneAtDone_ = false;
};

// Each row gives the credential's e-mail, the service's reply, the message expected and the user
// id the keychain should end with. In the failure row that id is 7, the one stored before the
// press.
TEST_F(LoginScreenTest, SignInRepliesShowTheirMessageAfterTheScreenIsGone) {
  struct Case {
    const char* name;
    std::optional<std::string> email;
    int status;  // 200: the reply below
    const char* reply;
    const char* message;
    const char* user;  // in the keychain afterwards
  } cases[] = {
      {"new account", "a@b.c", 200, R"({"user": "40", "code": "q", "new": true})", "Created new account", "40"},
      {"existing, no e-mail", std::nullopt, 200, R"({"user": "41", "code": "r", "new": false})",
       "Signed in to existing account", "41"},
      {"service failure", "a@b.c", 500, "", "There was an error, please try again later", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The identity is stored again for each case because a successful sign-in replaces it. After
    // the first row the keychain holds user 40, and the second row's request would then carry 40
    // where the check below expects 7.
    IMCredentials::setKeychainString("user", "7");
    IMCredentials::setKeychainString("code", "k");
    IMCredentials::setKeychainString("appleId", "before");
    fake_.clearScripts();
    if (c.status == 200) fake_.reply("/api/v2/authAppleId", 200, c.reply);
    else fake_.failWith("/api/v2/authAppleId", c.status);
    doneRuns_ = 0;
    auto login = present(false);
    EXPECT_EQ(login->navigationItem().title(), "Sign in");
    sheetAnswers(appleID("a1", c.email));
    // The fake keeps its requests across the cases, so the count is compared with the one taken
    // just before the press: one more, not one in total.
    const size_t before = fake_.requestsTo("/api/v2/authAppleId").size();
    ASSERT_TRUE(pressAndWaitForDone(*login));
    EXPECT_TRUE(goneAtDone_) << "doneBlock runs after the dismissal";
    // Leaves time for a wrongly repeated doneBlock to show itself before the count is checked.
    wait(1);
    EXPECT_EQ(doneRuns_, 1);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << "the alert stays once the screen is gone";
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), c.message);

    auto sent = fake_.requestsTo("/api/v2/authAppleId");
    ASSERT_EQ(sent.size(), before + 1);
    // The body carries the new Apple ID together with the user and code held before the press, and
    // no linkTo, which belongs to linking alone.
    const NSAny body = bodyOf(sent.back());
    EXPECT_EQ(body["appleId"].string(), "a1");
    if (c.email) EXPECT_EQ(body["email"].string(), *c.email);
    else EXPECT_TRUE(body["email"].isNil()) << "no e-mail, no field";
    for (const char* field : {"model", "systemName", "systemVersion", "machine", "data"})
      EXPECT_FALSE(body[field].stringValue().empty()) << field;
    EXPECT_EQ(body["user"].stringValue(), "7");
    EXPECT_EQ(body["code"].stringValue(), "k");
    EXPECT_TRUE(body["linkTo"].isNil());
    EXPECT_EQ(keychain("user"), c.user);
    EXPECT_EQ(keychain("appleId"), c.status == 200 ? "a1" : "before") << "a failure keeps the identity";
    // Takes the alert away so that the next case cannot find this one and pass on an old message.
    alert->dismissViewControllerAnimated(false);
  }
}

// Linking uses the same address as signing in but a different body and outcome: it sends linkTo
// and leaves the keychain's user as it was. A failed request still runs doneBlock and shows an
// alert, with an empty message.
TEST_F(LoginScreenTest, LinkingNamesTheCurrentUserAndShowsTheReplyMessage) {
  struct Case {
    const char* name;
    int status;
    const char* reply;
    const char* message;
  } cases[] = {
      {"linked", 200, R"({"msg": "Your Apple ID is now linked"})", "Your Apple ID is now linked"},
      {"no reply", 500, "", ""},
  };
  // Storing the identity once is enough here, since linking must not change it; the check on user
  // 7 at the end of each case relies on that.
  IMCredentials::setKeychainString("user", "7");
  IMCredentials::setKeychainString("code", "k");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.clearScripts();
    if (c.status == 200) fake_.reply("/api/v2/authAppleId", 200, c.reply);
    else fake_.failWith("/api/v2/authAppleId", c.status);
    doneRuns_ = 0;
    auto login = present(true);
    EXPECT_EQ(login->navigationItem().title(), "Link to Apple ID");
    sheetAnswers(appleID("a1", "a@b.c"));
    const size_t before = fake_.requestsTo("/api/v2/authAppleId").size();
    ASSERT_TRUE(pressAndWaitForDone(*login));
    EXPECT_TRUE(goneAtDone_);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), c.message);
    auto sent = fake_.requestsTo("/api/v2/authAppleId");
    ASSERT_EQ(sent.size(), before + 1);
    const NSAny body = bodyOf(sent.back());
    // The keychain holds user 7 while linkTo must be 1001, so the two sources of a user id cannot
    // be confused: a 7 here would mean the stored id had been sent.
    EXPECT_EQ(body["linkTo"].integerValue(), 1001) << "the user the service named, never 0";
    EXPECT_EQ(body["appleId"].string(), "a1");
    EXPECT_TRUE(body["model"].isNil()) << "never the sign-in body";
    EXPECT_EQ(keychain("user"), "7") << "linking keeps the identity";
    alert->dismissViewControllerAnimated(false);
  }
}

// Three answers must leave the screen open and send nothing: a cancelled sheet, a failed
// authorization, and a credential of the password kind, which arrives as a success but holds no
// Apple ID.
TEST_F(LoginScreenTest, RefusalsAndCancelSendNothingAndRunNoDoneBlock) {
  struct Case {
    const char* name;
    Answer answer;
  } cases[] = {
      {"sheet cancelled", ASAuthorizationController::errorAnswer(ASAuthorizationErrorCanceled)},
      {"authorization failed", ASAuthorizationController::errorAnswer(ASAuthorizationErrorFailed)},
      {"password credential", ASAuthorizationController::credentialAnswer(std::make_shared<ASPasswordCredential>("u", "p"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto login = present(false);
    std::vector<std::string> scopes;
    // The responder looks at the request before answering it. It holds scopes and c by reference,
    // so the sheet has to be answered inside this iteration, which the wait after the press allows
    // for.
    ASAuthorizationController::setResponder([&](ASAuthorizationController& controller) -> std::optional<Answer> {
      auto request = std::dynamic_pointer_cast<ASAuthorizationAppleIDRequest>(controller.authorizationRequests().at(0));
      scopes = request->requestedScopes();
      EXPECT_EQ(controller.presentationAnchor(), window_) << "the sheet shows over the screen's window";
      return c.answer;
    });
    // Sends the touch event instead of calling the handler, so the link between the button and the
    // handler is tested too.
    login->appleIDButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Nothing signals that nothing happened, so time is given for a request, an alert or a
    // dismissal to appear before their absence is checked.
    wait(2);
    EXPECT_EQ(scopes, (std::vector<std::string>{ASAuthorizationScopeFullName, ASAuthorizationScopeEmail}));
    EXPECT_EQ(root_->presentedViewController(), login) << "the screen stays";
    EXPECT_FALSE(shownAlert());
    EXPECT_EQ(doneRuns_, 0);
  }
  EXPECT_TRUE(fake_.requests().empty());

  // Cancel closes without doneBlock.
  auto login = std::dynamic_pointer_cast<IMLoginViewController>(root_->presentedViewController());
  ASSERT_TRUE(login);
  ASSERT_TRUE(login->navigationItem().leftBarButtonItem());
  EXPECT_EQ(login->navigationItem().leftBarButtonItem()->title(), "Cancel");
  login->navigationItem().leftBarButtonItem()->performAction();
  wait(1);
  EXPECT_FALSE(root_->presentedViewController());
  EXPECT_EQ(doneRuns_, 0);
}

TEST_F(LoginScreenTest, AnOlderSystemShowsOnlyTheTitleAndCancel) {
  struct Case {
    const char* version;
    bool button;
  } cases[] = {{"12.4", false}, {"13.0", true}};
  for (const auto& c : cases) {
    auto profile = im_device_profile();
    profile.systemVersion = c.version;
    // The profile has to be set before the screen is made, since the screen is expected to follow
    // the version in force at that time.
    im_device_set_profile(profile);
    auto login = IMLoginViewController::make();
    // The view is in no window, so it is given a size and laid out by hand. With a width of 400
    // and 10 points left free on both sides, the button comes to 400 - 2 * 10 = 380.
    login->view()->setFrame(CGRectMake(0, 0, 400, 400));
    login->view()->layoutIfNeeded();
    EXPECT_EQ(login->view()->subviews().size(), c.button ? 1u : 0u) << c.version;
    EXPECT_EQ(login->navigationItem().title(), "Sign in");
    EXPECT_TRUE(login->navigationItem().leftBarButtonItem());
    if (!c.button) continue;
    // Pinned 10 points inside the sides, 10 below the safe area's top, 44 high.
    const CGRect f = login->appleIDButton()->frame();
    EXPECT_EQ(f.origin.x, 10);
    EXPECT_EQ(f.size.width, 380);
    EXPECT_EQ(f.origin.y, login->view()->safeAreaInsets().top + 10);
    EXPECT_EQ(f.size.height, 44);
  }
}

// Here the screen sits on a navigation stack and is not presented, so closing must pop it: the
// stack goes from two controllers back to one, first through Cancel and then through a reply.
// Cancel must leave done false, which lets the same flag serve for the second half.
TEST_F(LoginScreenTest, ShownFromTheWebAppScreenItIsPushedAndClosesByPopping) {
  fake_.reply("/", 200, "<title>Community</title>", "text/html");
  auto app = SkCommunityController::make();
  showInTabs(app);
  wait(1);
  app->showSignIn();
  wait(1);
  auto nav = app->navigationController();
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  auto login = std::dynamic_pointer_cast<IMLoginViewController>(nav->topViewController());
  ASSERT_TRUE(login);
  bool done = false;
  login->setDoneBlock([&] { done = true; });
  login->handleCancel();
  wait(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "Cancel takes a pushed screen away";
  EXPECT_FALSE(done);

  // A reply pops it too, and doneBlock follows.
  IMCredentials::setKeychainString("user", "7");
  IMCredentials::setKeychainString("code", "k");
  fake_.reply("/api/v2/authAppleId", 200, R"({"user": "40", "code": "q", "new": false})");
  app->showSignIn();
  wait(1);
  // The screen is fetched again and given its own block, because the earlier one was popped and
  // the stack now holds the result of the second showSignIn.
  login = std::dynamic_pointer_cast<IMLoginViewController>(nav->topViewController());
  ASSERT_TRUE(login);
  login->setDoneBlock([&] { done = true; });
  sheetAnswers(appleID("a1", std::nullopt));
  login->handleAuthorizationAppleIDButtonPress();
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->message(), "Signed in to existing account");
}

}  // namespace
