// The welcome pages: offered once per build, shown on request whatever was
// offered before, the pager following the scrolling and pages re-laid at a
// new width.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/IMWelcomeViewController.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPageControl.h"
#include "platform/uikit/UIWindow.h"

namespace {

class WelcomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    savedBundle_ = NSBundle::mainBundle()->bundlePath();
    char pattern[] = "/tmp/welcome-bundle-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    bundleDir_ = pattern;
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("welcome");
    window_ = UIWindow::make(CGRectMake(0, 0, 800, 600));
    root_ = UIViewController::make();
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    while (root_->presentedViewController()) root_->dismissViewControllerAnimated(false);
    window_.reset();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("welcome");
    NSBundle::setMainBundlePath(savedBundle_);
    std::filesystem::remove_all(bundleDir_);
  }
  void buildVersion(const char* version) {
    ns_data_write_to_file(NSPropertyListSerialization::dataWithPropertyList(
                              NSAny::dictionary({{"CFBundleVersion", version}}), NSPropertyListXMLFormat_v1_0),
                          bundleDir_ + "/Info.plist", true);
    NSBundle::setMainBundlePath(bundleDir_);
  }
  // Whether a launch offers the pages (they are closed again after).
  bool launchOffers() {
    IMWelcomeViewController::showIfAppropriate(root_);
    bool shown = std::dynamic_pointer_cast<IMWelcomeViewController>(root_->presentedViewController()) != nullptr;
    if (shown) root_->dismissViewControllerAnimated(false);
    return shown;
  }
  std::string savedBundle_, bundleDir_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIViewController> root_;
};

TEST_F(WelcomeTest, OfferedOncePerBuild) {
  struct Case {
    const char* version;
    std::vector<bool> launches;
  } cases[] = {{"57", {true, false, false}}, {"0.9", {true, true, true}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.version);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("welcome");
    buildVersion(c.version);
    std::vector<bool> offered;
    for (size_t i = 0; i < c.launches.size(); ++i) offered.push_back(launchOffers());
    EXPECT_EQ(offered, c.launches);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("welcome").stringValue(), c.version);
  }
}

TEST_F(WelcomeTest, ShowOnRequestWhateverWasOffered) {
  NSUserDefaults::standardUserDefaults()->setObject(NSAny("57"), "welcome");
  auto pages = IMWelcomeViewController::show(root_);
  EXPECT_EQ(root_->presentedViewController(), pages);
  ASSERT_TRUE(pages->blurView());
  EXPECT_EQ(pages->blurView()->superview(), root_->view());
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("welcome").stringValue(), "57");
  pages->loadViewIfNeeded();
  EXPECT_EQ(pages->slides().size(), 8u);
  EXPECT_EQ(pages->pager()->numberOfPages(), 8);
}

TEST_F(WelcomeTest, EveryPageShowsItsOwnPicture) {
  auto pages = IMWelcomeViewController::make();
  pages->loadViewIfNeeded();
  ASSERT_EQ(pages->slides().size(), 8u);
  std::set<const UIImage*> seen;
  for (auto& slide : pages->slides()) {
    SCOPED_TRACE(slide->label()->text());
    auto image = slide->imageView()->image();
    ASSERT_TRUE(image) << "the picture is not among the resources";
    EXPECT_EQ(image->size().width, 320);
    EXPECT_EQ(image->size().height, 240);
    seen.insert(image.get());
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST_F(WelcomeTest, ThePagerFollowsScrollingAndAResizeRelaysEveryPage) {
  auto pages = IMWelcomeViewController::make();
  pages->view()->setFrame(CGRectMake(0, 0, 480, 480));
  pages->view()->layoutIfNeeded();
  auto scroll = pages->scrollView();
  const CGFloat w = scroll->frame().size.width;
  ASSERT_GT(w, 0);
  struct Step {
    CGFloat x;
    long page;
  } steps[] = {{0, 0}, {w * 0.4, 0}, {w * 0.6, 1}, {w * 3, 3}, {w * 7, 7}};
  for (auto& s : steps) {
    SCOPED_TRACE(s.x);
    scroll->setContentOffset(CGPointMake(s.x, 0));
    EXPECT_EQ(pages->pager()->currentPage(), s.page);
  }
  scroll->setContentOffset(CGPointMake(w * 2, 0));
  pages->view()->setFrame(CGRectMake(0, 0, 700, 400));
  pages->view()->layoutIfNeeded();
  const CGFloat w2 = scroll->frame().size.width;
  ASSERT_NE(w2, w);
  for (size_t i = 0; i < pages->slides().size(); ++i) {
    EXPECT_EQ(pages->slides()[i]->frame().origin.x, w2 * static_cast<CGFloat>(i)) << i;
    EXPECT_EQ(pages->slides()[i]->frame().size.width, w2) << i;
  }
  EXPECT_EQ(scroll->contentSize().width, w2 * 8);
  EXPECT_EQ(scroll->contentOffset().x, w2 * 2) << "the shown page left the view";
  EXPECT_EQ(pages->pager()->currentPage(), 2);
}

}  // namespace
