// The co-op preview: its layout on a pad sheet, the description's line
// breaks, the pictures it asks for, the gallery button, and the download
// that a dismissal or a second press must not start twice.
#include <gtest/gtest.h>

#include "community/IMCommunityNotifications.h"
#include "community/SkCoOpPreview.h"
#include "panels/IMButton.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextView.h"
#include "tests/community/coops_fixture.h"

namespace {

class CoOpPreviewTest : public CoOpsTest {
 protected:
  void SetUp() override {
    CoOpsTest::SetUp();
    im_device_set_profile(im_device_pad_mini());
    window_->setFrame(CGRectMake(0, 0, 768, 1024));
    root_ = std::make_shared<UIViewController>();
    window_->setRootViewController(root_);
    window_->layoutIfNeeded();
  }
  static CoOpInfo info(std::string description = "Add a house<br>or two") {
    CoOpInfo i;
    i.id = "31";
    i.title = "Town";
    i.description = std::move(description);
    i.thumbnail = "https://img.inkmoor.app/c/31";
    i.avatar = "https://img.inkmoor.app/av/1001";
    i.nickname = "ada";
    return i;
  }
  // The preview presented as the grid presents it, its view 540 x 620.
  std::shared_ptr<SkCoOpPreview> present(const CoOpInfo& i) {
    auto preview = SkCoOpPreview::make(i);
    auto nav = UINavigationController::make(preview);
    nav->setModalPresentationStyle(UIModalPresentationFormSheet);
    root_->presentViewController(nav, false);
    preview->view()->setFrame(CGRectMake(0, 0, 540, 620));
    preview->view()->layoutIfNeeded();
    return preview;
  }
  std::shared_ptr<UIViewController> root_;
};

TEST_F(CoOpPreviewTest, ThePadSheetLaysOutButtonsTextPictureAndAuthor) {
  auto preview = present(info());
  EXPECT_EQ(preview->title(), "Town");
  EXPECT_EQ(preview->textView()->text(), "Add a house\nor two");
  EXPECT_EQ(preview->nickname()->text(), "ada");
  const CGRect gallery = preview->buttonGallery()->frame(), download = preview->buttonDownload()->frame();
  EXPECT_TRUE(CGRectEqualToRect(gallery, CGRectMake(10, 566, 255, 44))) << gallery.origin.x << "," << gallery.origin.y;
  EXPECT_TRUE(CGRectEqualToRect(download, CGRectMake(275, 566, 255, 44)));
  // A short text takes its own height; the picture fills above the author row.
  const CGRect text = preview->textView()->frame();
  EXPECT_LT(text.size.height, 181);
  EXPECT_EQ(CGRectGetMaxY(text), 556);
  const CGFloat nh = preview->nickname()->frame().size.height;
  const CGRect image = preview->image()->frame(), avatar = preview->avatar()->frame();
  EXPECT_TRUE(CGRectEqualToRect(image, CGRectMake(10, 10, 520, text.origin.y - 30 - nh)));
  EXPECT_TRUE(CGRectEqualToRect(avatar, CGRectMake(10, CGRectGetMaxY(image) + 10, nh, nh)));
  EXPECT_EQ(preview->avatar()->layer()->cornerRadius(), nh / 2);
  EXPECT_TRUE(CGRectEqualToRect(preview->nickname()->frame(), CGRectMake(15 + nh, avatar.origin.y, 525 - nh, nh)));
  // The pictures are asked for at their views' sizes, the avatar cropped.
  ASSERT_TRUE(waitUntil([&] { return askedImages().size() == 2; }));
  auto asked = askedImages();
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"https://img.inkmoor.app/av/1001=s" + std::to_string(int(nh) * 2) + "-c",
                                             "https://img.inkmoor.app/c/31=s1040"}));
  // Once per preview.
  preview->view()->setNeedsLayout();
  preview->view()->layoutIfNeeded();
  wait(0.1);
  EXPECT_EQ(askedImages().size(), 2u);

  // A long description gets a third of the space above the buttons.
  root_->dismissViewControllerAnimated(false);
  auto tall = present(info(std::string(4000, 'x')));
  EXPECT_EQ(tall->textView()->frame().size.height, 181);
  EXPECT_EQ(CGRectGetMaxY(tall->textView()->frame()), 556);
}

TEST_F(CoOpPreviewTest, TheGalleryButtonAsksForTheCoOpsGalleryAndCloses) {
  auto preview = present(info());
  std::vector<std::string> asked;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppWebNavigateNotification, NSAny(), [&](const NSNotification& n) { asked.push_back(n.object().string()); });
  preview->buttonGallery()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_EQ(asked, std::vector<std::string>{fake_.url("/e/gallery/co-op/31")});
  EXPECT_FALSE(root_->presentedViewController());
}

TEST_F(CoOpPreviewTest, ClosingBeforeTheLengthArrivesStartsNoDownloadAndASecondPressIsIgnored) {
  const std::string path = "/sketch-31.inkmoor";
  fake_.server().hold(path);
  auto preview = present(info());
  preview->buttonDownload()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  preview->buttonDownload()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  ASSERT_TRUE(fake_.waitForRequests(path, 1));
  // While the length is asked for, the content still shows.
  EXPECT_FALSE(preview->progressView());
  EXPECT_EQ(preview->buttonGallery()->superview(), preview->view());
  preview->handleCancel();
  EXPECT_FALSE(root_->presentedViewController());
  fake_.server().release(path);
  im_run_loop_run_until([] { return false; }, 0.5);
  const auto sent = fake_.requestsTo(path);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "HEAD");
  EXPECT_FALSE(preview->downloadTask());
}

}  // namespace
