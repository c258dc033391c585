#pragma once
// The on-canvas editor of one text layer: a box over the canvas (in the
// desktop view, the canvas's superview) that a drag creates and that a
// finger moves, and the layer's text state handed to the canvas through the
// update block, which records each committed state as an undo step.
//
//   IMTextController::connectCanvas();   // once, at launch: the canvas makes editors
//
// The box is kept as a transform from box coordinates (origin at its
// centre) into the desktop view plus its size; the text data's transform
// is the same frame seen from the canvas view, so the box follows any
// zoom, rotation or panning (updateSketchTransform). Main thread only.
#include <functional>
#include <memory>

#include "canvas/SketchTextEditor.h"
#include "platform/cg/cg_affine_transform.h"

class UIView;

class IMTextController : public SketchTextEditor, public std::enable_shared_from_this<IMTextController> {
 public:
  IMTextController();
  ~IMTextController() override;
  // Fills the canvas's hooks: new editors and the frame of a new text box.
  static void connectCanvas();
  // A frame at the canvas point whose axes are the screen's: (G1 - E,
  // G2 - E, E) for E, G1, G2 = the point, one screen point right of it and
  // one below it, seen from the canvas.
  static CGAffineTransform textTransformForTapAt(CGPoint point, const std::shared_ptr<SketchView>& view);

  void attachTo(const std::shared_ptr<SketchView>& view, const std::shared_ptr<IMLayer>& layer) override;
  // The current state of the text.
  std::shared_ptr<IMLayerTextData> data() const;
  // Places the box from the data (nothing when it equals the current state).
  void setData(std::shared_ptr<IMLayerTextData> data) override;
  void setUpdateBlock(std::function<void(std::shared_ptr<IMLayerTextData>)> block) override;
  void touchBegin(const std::shared_ptr<UITouch>& touch, CGPoint point) override;
  void touchMove(const std::shared_ptr<UITouch>& touch, CGPoint point) override;
  void touchEnd(const std::shared_ptr<UITouch>& touch, CGPoint point) override;
  void dragCreateBegin(CGPoint point) override;
  bool isDraggingToCreate() const override { return draggingToCreate_; }
  void updateSketchTransform() override;
  // Commits the state, lets the layer draw its text again and removes the box.
  void endEditing() override;

  // The box: its view in the desktop, its transform (box coordinates,
  // origin at the centre, into the desktop view) and size.
  const std::shared_ptr<UIView>& box() const { return box_; }
  CGAffineTransform boxTransform() const { return boxTransform_; }
  CGSize boxSize() const { return boxSize_; }
  bool autoSize() const { return autoSize_; }

 private:
  std::shared_ptr<UIView> desktop() const;
  CGPoint toDesktop(CGPoint canvasPoint) const;
  // A box transform from a text-data transform, and back, through the
  // canvas view's current placement.
  CGAffineTransform boxFromText(CGAffineTransform t) const;
  CGAffineTransform textFromBox(CGAffineTransform t) const;
  // Sets the box and shows it.
  void placeBox(CGAffineTransform transform, CGSize size);
  // Hands the current state to the update block.
  void commit();

  std::weak_ptr<SketchView> sketchView_;
  std::weak_ptr<IMLayer> layer_;
  std::shared_ptr<UIView> box_;
  CGAffineTransform boxTransform_ = CGAffineTransformIdentity;
  CGAffineTransform textTransform_ = CGAffineTransformIdentity;  // the box seen from the canvas
  CGSize boxSize_ = {100, 100};
  std::shared_ptr<IMLayerTextData> style_;  // font, colour, text of the edited data
  std::function<void(std::shared_ptr<IMLayerTextData>)> updateBlock_;
  bool autoSize_ = true;
  bool draggingToCreate_ = false;
  bool moving_ = false;
  CGPoint dragStart_ = {0, 0};  // desktop coordinates
  CGAffineTransform startTransform_ = CGAffineTransformIdentity;
};
