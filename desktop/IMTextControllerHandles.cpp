// The text box's handles: a corner or edge handle drags the box's edges in
// the box's own axes, through the projective map of the unit square onto
// the corners as they were when the drag began; the box's turn and scale
// never change through them.
#include <cmath>

#include "desktop/IMTextController.h"
#include "desktop/IMTextView.h"
#include "desktop/xform_geometry.h"
#include "util/transform.h"

namespace {

// Which handles follow a moved one, and the unit-square point each goes to:
// a coordinate of -1 takes the moved handle's s or t.
struct HandleFollow {
  size_t handle;
  CGFloat s, t;
};
const HandleFollow kHandleFollows[8][2] = {
    {{1, 1, -1}, {2, -1, 1}},  // 0: top left
    {{0, 0, -1}, {3, -1, 1}},  // 1: top right
    {{0, -1, 0}, {3, 1, -1}},  // 2: bottom left
    {{1, -1, 0}, {2, 0, -1}},  // 3: bottom right
    {{0, 0, -1}, {1, 1, -1}},  // 4: top edge
    {{0, -1, 0}, {2, -1, 1}},  // 5: left edge
    {{1, -1, 0}, {3, -1, 1}},  // 6: right edge
    {{2, 0, -1}, {3, 1, -1}},  // 7: bottom edge
};

CGFloat handle_distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

bool IMTextController::transformHandleBegin(size_t) {
  if (!contentView_ || contentView_->touchesActive() || handleActive_) return false;
  for (size_t i = 0; i < 8; i++) handleStartPos_[i] = handles_[i]->center();
  handleActive_ = interacting_ = true;
  contentView_->setUserInteractionEnabled(false);
  startTransform_ = boxTransform();
  float translation[2], scale[2], rotation = 0, shear = 0;
  transform_decompose(CATransform3DMakeAffineTransform(startTransform_), translation, scale, &rotation, &shear);
  startScale_ = CGSizeMake(scale[0], scale[1]);
  return true;
}

void IMTextController::transformHandleMoved(size_t index) {
  if (!contentView_ || index >= 8) return;
  const CGPoint quad[4] = {handleStartPos_[0], handleStartPos_[1], handleStartPos_[3], handleStartPos_[2]};
  CATransform3D f;
  if (!xform_square_to_quad(quad, &f)) return;
  const CGPoint st = xform_map(CATransform3DInvert(f), handles_[index]->center());
  for (const HandleFollow& follow : kHandleFollows[index]) {
    const CGPoint unit = CGPointMake(follow.s < 0 ? st.x : follow.s, follow.t < 0 ? st.y : follow.t);
    handles_[follow.handle]->setCenter(xform_map(f, unit));
  }
  // The box: moved by the shift of the midpoint of handles 0 and 3, sized
  // by the corners in units of its own scale.
  const CGPoint c0 = handles_[0]->center(), c1 = handles_[1]->center(), c2 = handles_[2]->center(),
                c3 = handles_[3]->center();
  const CGPoint was = CGPointMake((handleStartPos_[0].x + handleStartPos_[3].x) / 2,
                                  (handleStartPos_[0].y + handleStartPos_[3].y) / 2);
  const CGPoint now = CGPointMake((c0.x + c3.x) / 2, (c0.y + c3.y) / 2);
  CGAffineTransform t = startTransform_;
  t.tx += now.x - was.x;
  t.ty += now.y - was.y;
  const CGFloat sx = startScale_.width != 0 ? startScale_.width : 1;
  const CGFloat sy = startScale_.height != 0 ? startScale_.height : 1;
  contentView_->setTransform(CGAffineTransformIdentity);
  contentView_->setBounds(CGRectMake(0, 0, handle_distance(c0, c1) / sx, handle_distance(c0, c2) / sy));
  contentView_->setTransform(t);
  placeHandles(0xF0);
  if (!draggingToCreate_) rerasterizeLayer();
}

void IMTextController::transformHandleEnd() {
  autoSize_ = false;
  handleActive_ = interacting_ = false;
  if (contentView_) contentView_->setUserInteractionEnabled(true);
  if (!draggingToCreate_) updateLayerContents();
}
