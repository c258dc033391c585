// The drawing screen's floating panels: the history panel toggled by its
// request (never for an empty history), the debug pen toggled by a long
// press, and docked panels following the window when the screen lays out.
#include "canvas/tra_manager.h"
#include "desktop/IMDebugPen.h"
#include "desktop/IMDesktopNotifications.h"
#include "desktop/IMHistoryPanel.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "tests/desktop/desktop_screen_fixture.h"

namespace floating_panels_screen_test {
namespace {

using desktop_screen_fixture::DesktopControllerTest;

// The fixture drives the screen controller directly and judges each result by which panels hang in
// its view. A panel counts as open only while it is a direct subview there.
class FloatingPanelsScreenTest : public DesktopControllerTest {
 protected:
  // Walks the direct subviews and keeps those that cast to T, in subview order. A panel nested
  // deeper would not be found.
  template <class T>
  std::vector<std::shared_ptr<T>> shown() const {
    std::vector<std::shared_ptr<T>> found;
    for (const auto& sub : screen_->view()->subviews())
      if (auto panel = std::dynamic_pointer_cast<T>(sub)) found.push_back(panel);
    return found;
  }
  static void requestHistory() {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppHistoryShowNotification);
  }
};

TEST_F(FloatingPanelsScreenTest, TheHistoryPanelTogglesOnlyOverAHistory) {
  auto canvas = screen_->sketchView();
  ASSERT_TRUE(canvas);
  canvas->clearUndoRedoStack();
  requestHistory();
  EXPECT_TRUE(shown<IMHistoryPanel>().empty());
  canvas->undoStore(CGRectMake(0, 0, 20, 20), "Pen");
  // Undoing the only action leaves nothing to undo and one action to redo, so the history is no
  // longer empty.
  canvas->undo(NSAny());  // a redo alone is enough
  requestHistory();
  ASSERT_EQ(shown<IMHistoryPanel>().size(), 1u);
  auto panel = shown<IMHistoryPanel>()[0];
  EXPECT_TRUE(CGRectEqualToRect(panel->frame(), CGRectMake(0, 44, 260, 380)));
  EXPECT_EQ(panel->sketchView(), canvas);
  EXPECT_TRUE(panel->name().empty());
  requestHistory();
  EXPECT_TRUE(shown<IMHistoryPanel>().empty());
}

TEST_F(FloatingPanelsScreenTest, TheDebugPenTogglesCentredByALongPress) {
  auto press = std::make_shared<UILongPressGestureRecognizer>(screen_->view(), [](UIGestureRecognizer&) {});
  // The handler must ignore every call but the one that begins the press; a held finger would
  // otherwise toggle the panel again as it moves.
  press->setState(UIGestureRecognizerStateChanged);
  screen_->onShowDebugPenPanel(*press);
  EXPECT_TRUE(shown<IMDebugPen>().empty());
  press->setState(UIGestureRecognizerStateBegan);
  screen_->onShowDebugPenPanel(*press);
  ASSERT_EQ(shown<IMDebugPen>().size(), 1u);
  // Centred means equal margins: 40 + 320 + 40 spans the width of 400, and 110 + 480 + 110 the
  // height of 700.
  EXPECT_TRUE(CGRectEqualToRect(shown<IMDebugPen>()[0]->frame(), CGRectMake(40, 110, 320, 480)));
  screen_->onShowDebugPenPanel(*press);
  EXPECT_TRUE(shown<IMDebugPen>().empty());
}

TEST_F(FloatingPanelsScreenTest, DockedPanelsFollowTheWindowWhenTheScreenLaysOut) {
  auto panel = IMDockPanel::make(CGRectMake(0, 200, 100, 60));
  screen_->view()->addSubview(panel);
  panel->dock(6, false);
  // Docking has moved the 100-point panel from the left side to 300–400, against the right edge.
  EXPECT_EQ(CGRectGetMaxX(panel->frame()), 400);
  window_->setFrame(CGRectMake(0, 0, 500, 700));
  // The layout callback is called by hand, and it carries the docked panel's right edge from 400
  // to 500.
  screen_->viewDidLayoutSubviews();
  EXPECT_EQ(CGRectGetMaxX(panel->frame()), 500);
  panel->removeFromSuperview();
}

}  // namespace
}  // namespace floating_panels_screen_test
