#pragma once
// The start screen: a card page of the signed-in community user and today's
// challenge ("PageHome.json" in a scroll view, or "PageHomeOffline.json" in
// the plain view without network), with the settings, community menu and
// gallery buttons in its bar. Every action becomes an application
// notification or a command word, so it navigates as the other screens do.
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"
#include "platform/uikit/UIViewController.h"

class IMDeck;
class IMDeckController;
class UIBarButtonItem;
class UIScrollView;
class UISegmentedControl;

// The confirmation a "logout" card asks before signing out.
inline constexpr const char* kIMHomeLogoutQuestion =
    "Are you sure you want to log out from this account? You can return using a linked Facebook, Google, or email "
    "account.";

class IMHomeController : public UIViewController {
 public:
  static std::shared_ptr<IMHomeController> make() { return std::make_shared<IMHomeController>(); }
  ~IMHomeController() override;
  std::string className() const override { return "IMHomeController"; }

  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  void setScrollView(std::shared_ptr<UIScrollView> view) { scrollView_ = std::move(view); }
  // Declared for the title control, which is never stored here: the title
  // view is read back from the navigation item.
  const std::shared_ptr<UISegmentedControl>& segmentControl() const { return segmentControl_; }
  const std::shared_ptr<IMDeck>& deck() const { return deck_; }
  // The community menu while it is shown (or last shown).
  std::shared_ptr<IMDeckController> burgerMenu() const { return burger_.lock(); }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override;
  bool automaticallyAdjustsScrollViewInsets() const { return true; }

  // Posts the command word for the application to carry out.
  void runCommand(const std::string& command);
  void burgerTapped(const std::shared_ptr<UIBarButtonItem>& sender);
  void settingsTapped(const std::shared_ptr<UIBarButtonItem>& sender);
  void segmentChanged();
  void browseOnline();
  void newSketch();
  void resumeSketch();
  void hamburgerTapped() {}
  void loginWithFacebook() {}

  void fetchUserInfo();
  void updateUserInfo(const NSAny& info);
  void themeUpdated();
  void showThemeTip();

  // The action text with the community's plain-http address made https.
  static std::string secureCommunityAddresses(std::string action);

 private:
  std::shared_ptr<IMHomeController> self();
  void buildTitleView();
  void buildBarButtons();
  void buildScrollView();
  void buildDeck();
  void registerActions();
  void confirmLogout();
  void fetchChallenge();

  std::shared_ptr<UIScrollView> scrollView_;
  std::shared_ptr<UISegmentedControl> segmentControl_;
  std::shared_ptr<IMDeck> deck_;
  NSAny scope_;
  std::weak_ptr<IMDeckController> burger_;
  bool observing_ = false;
};
