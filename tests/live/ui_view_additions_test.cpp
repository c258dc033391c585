// The controller a view presents from: the nearest one up the responder
// chain, through plain subviews and past child controllers' views.
#include <gtest/gtest.h>

#include "live/UIViewAdditions.h"
#include "tests/live/live_screen_fixture.h"

namespace {

class ParentControllerTest : public LiveScreenTest {};

TEST_F(ParentControllerTest, NearestControllerUpTheChain) {
  auto child = UIViewController::make();
  root_->addChildViewController(child);
  root_->view()->addSubview(child->view());
  auto deep = UIView::make(CGRectMake(0, 0, 10, 10));
  auto middle = UIView::make(CGRectMake(0, 0, 20, 20));
  middle->addSubview(deep);
  child->view()->addSubview(middle);
  auto beside = UIView::make();
  root_->view()->addSubview(beside);

  EXPECT_EQ(parentViewController(deep), child);
  EXPECT_EQ(parentViewController(child->view()), child);
  EXPECT_EQ(parentViewController(beside), root_);
  EXPECT_EQ(parentViewController(UIView::make()), nullptr);
  EXPECT_EQ(parentViewController(nullptr), nullptr);
}

}  // namespace
