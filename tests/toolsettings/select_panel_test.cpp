// The selection tool's panel: the mode read from and written to the shared
// scope (out-of-range numbers ignored, before and after the page loads),
// the mode strip writing the scope, each operation button posting its word
// once, and a fresh panel per tool choice starting on replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "brushes/settings/BrushSelectSettings.h"
#include "panels/IMCardIconList.h"
#include "panels/IMDeck.h"
#include "panels/IMPanelHost.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIView.h"
#include "tests/support/test_support.h"
#include "tests/uikit/uikit_fixture.h"
#include "toolsettings/BrushSelectSettingsPanel.h"
#include "util/json_file.h"

namespace {

class SelectPanelTest : public UIKitTest {
 protected:
  void SetUp() override {
    UIKitTest::SetUp();
    IMPanelHost::resourceJson() = [](const std::string& layout) {
      return json_load_file((inkmoor_test::sourceDir() / "resources" / layout).string());
    };
  }
  void TearDown() override {
    IMPanelHost::resourceJson() = nullptr;
    UIKitTest::TearDown();
  }
  std::shared_ptr<BrushSelectSettingsPanel> newPanel() {
    auto panel = std::dynamic_pointer_cast<BrushSelectSettingsPanel>(
        BrushSettingsPanel::initWithSettings(BrushSettingsBase::make<BrushSelectSettings>()));
    EXPECT_TRUE(panel);
    return panel;
  }
  std::shared_ptr<BrushSelectSettingsPanel> shownPanel() {
    auto panel = newPanel();
    window_->addSubview(panel->view());
    panel->viewWillAppear(false);
    const CGSize size = panel->view()->bounds().size;  // where a popover would place it
    panel->view()->setFrame(CGRectMake(0, 0, size.width, size.height));
    panel->deck()->updateLayout();
    window_->layoutIfNeeded();
    return panel;
  }
  static std::shared_ptr<IMCardIconList> modeStrip(const std::shared_ptr<UIView>& root) {
    if (auto strip = std::dynamic_pointer_cast<IMCardIconList>(root)) return strip;
    for (const auto& sub : root->subviews())
      if (auto strip = modeStrip(sub)) return strip;
    return nullptr;
  }
  void tap(const UIView& v) {
    const CGRect r = v.convertRectToView(v.bounds(), nullptr);
    const CGPoint p{CGRectGetMidX(r), CGRectGetMidY(r)};
    injector_->down(1, p, now());
    injector_->up(1, p, now() + 0.05);
    im_run_loop_drain();
  }
};

TEST_F(SelectPanelTest, ModeFollowsTheScopeAndIgnoresNumbersOutOfRange) {
  auto panel = newPanel();  // no page yet: the scope still takes the mode
  auto settings = std::static_pointer_cast<BrushSelectSettings>(panel->settings());
  EXPECT_EQ(panel->mode(), 0);
  EXPECT_EQ(settings->scope()["mode"].string(), "replace");
  struct Step {
    int32_t set;
    int32_t mode;
    const char* word;
  };
  for (const Step& s : {Step{2, 2, "subtract"}, Step{5, 2, "subtract"}, Step{1, 1, "add"}, Step{-1, 1, "add"},
                        Step{0, 0, "replace"}, Step{3, 0, "replace"}}) {
    panel->setMode(s.set);
    EXPECT_EQ(panel->mode(), s.mode) << "after setMode " << s.set;
    EXPECT_EQ(settings->scope()["mode"].string(), s.word) << "after setMode " << s.set;
  }
  // Words the page may write, and some it never should.
  struct Word {
    NSAny value;
    int32_t mode;
  };
  for (const Word& w : {Word{"add", 1}, Word{"subtract", 2}, Word{"intersect", 0}, Word{"", 0}, Word{NSAny(), 0}}) {
    NSAny scope = settings->scope();  // shared: the panel sees the change
    scope.setObject(w.value, "mode");
    EXPECT_EQ(panel->mode(), w.mode);
  }
}

TEST_F(SelectPanelTest, TheModeStripWritesTheScope) {
  auto panel = shownPanel();
  auto strip = modeStrip(panel->deck()->rootView());
  ASSERT_TRUE(strip);
  ASSERT_EQ(strip->items().count(), 3u);
  const char* const words[] = {"replace", "add", "subtract"};
  for (long item : {2L, 1L, 0L}) {
    strip->didSelectItemAtIndexPath(*strip->collectionView(), NSIndexPath::indexPathForItem(item, 0));
    EXPECT_EQ(panel->mode(), item);
    EXPECT_EQ(std::static_pointer_cast<BrushSelectSettings>(panel->settings())->scope()["mode"].string(), words[item]);
  }
}

TEST_F(SelectPanelTest, EachButtonPostsItsOperationOnce) {
  auto panel = shownPanel();
  EXPECT_GT(panel->preferredContentSize().width, 0);
  EXPECT_EQ(panel->view()->bounds().size.height, panel->deck()->desiredSize().height);
  std::vector<std::string> posted;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMSelectOperationNotification, NSAny(), [&](const NSNotification& note) { posted.push_back(note.object().string()); });
  std::vector<std::string> tapped;
  for (const auto& [view, action] : panel->deck()->buttonActionMap()) {
    tap(*view);
    tapped.push_back(action);
  }
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_EQ(posted, tapped);
  std::sort(tapped.begin(), tapped.end());
  EXPECT_EQ(tapped, (std::vector<std::string>{"border", "clear", "contract", "expand", "invert", "layer"}));
  EXPECT_EQ(panel->mode(), 0);  // the buttons leave the mode alone
}

TEST_F(SelectPanelTest, ChoosingTheToolAgainStartsOnReplace) {
  auto first = shownPanel();
  first->setMode(2);
  auto again = newPanel();
  EXPECT_EQ(again->mode(), 0);
  EXPECT_EQ(BrushSettingsPanel::sharedInstance(), again);
}

}  // namespace
