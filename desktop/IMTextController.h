#pragma once
// The on-canvas editor of one text layer: a box over the canvas (in the
// desktop view, the canvas's superview) with eight resize handles, a drag
// that creates the box through them, the text settings turned into
// attributes of the typed text, and the layer's text state handed to the
// canvas through the update block, which records each committed state as
// an undo step.
//
//   IMTextController::connectCanvas();   // once, at launch: the canvas makes editors
//
// The box's transform maps box coordinates (origin at its centre) into the
// desktop view; the text data's transform is the same frame seen from the
// canvas view, so the box follows any zoom, rotation or panning
// (updateSketchTransform). Main thread only.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brushes/settings/TextSettingsTarget.h"
#include "canvas/SketchTextEditor.h"
#include "desktop/TransformHandle.h"
#include "platform/cg/cg_affine_transform.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UITextView.h"

class IMTextView;
class UIColor;

class IMTextController : public SketchTextEditor,
                         public TransformHandleDelegate,
                         public UITextViewDelegate,
                         public TextSettingsTarget,
                         public std::enable_shared_from_this<IMTextController> {
 public:
  static constexpr CGFloat kHandleSize = 36;
  // A drag-to-create that ends this close to its start (desktop points) is a tap.
  static constexpr CGFloat kTapDistance = 44;
  // Settings change bits (BrushTextSettings' and the colour's).
  enum : unsigned {
    kAlign = 0x01,
    kColor = 0x02,
    kFont = 0x04,
    kOpacity = 0x08,
    kSize = 0x10,
    kTracking = 0x20,
    kLeading = 0x40,
  };

  // Observes the colour, opacity and size notifications.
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
  const std::function<void(std::shared_ptr<IMLayerTextData>)>& updateBlock() const { return updateBlock_; }
  void touchBegin(const std::shared_ptr<UITouch>& touch, CGPoint point) override;
  void touchMove(const std::shared_ptr<UITouch>& touch, CGPoint point) override;
  void touchEnd(const std::shared_ptr<UITouch>& touch, CGPoint point) override;
  void dragCreateBegin(CGPoint point) override;
  bool isDraggingToCreate() const override { return draggingToCreate_; }
  void updateSketchTransform() override;
  // Commits the state and stops typing.
  void endEditing() override;

  std::shared_ptr<IMLayer> layer() const { return layer_.lock(); }
  std::shared_ptr<SketchView> sketchView() const { return sketchView_.lock(); }
  const std::shared_ptr<IMTextView>& contentView() const { return contentView_; }
  const std::array<std::shared_ptr<TransformHandle>, 8>& handles() const { return handles_; }
  // The box: its view in the desktop, its transform and size.
  std::shared_ptr<UIView> box() const;
  CGAffineTransform boxTransform() const;
  CGSize boxSize() const;
  bool autoSize() const { return autoSize_; }
  int alignment() const { return alignment_; }

  // Lets the layer draw `data` and redraws what changed.
  void rerasterizeLayer();
  // Hands the state to the update block and places the handles.
  void updateLayerContents();
  // Fits the box to its text while auto size is on.
  void updateSize();
  // Places the handles of the bits (0..3 corners, 4..7 edge midpoints).
  void placeHandles(unsigned mask);
  // Starts typing in the box.
  bool becomeFirstResponder();

  // --- The text settings ---
  void textSettingsChanged(unsigned changed) override;
  bool ignoreSettingsChanges() const { return ignoreSettingsChanges_; }
  void setIgnoreSettingsChanges(bool ignore) override { ignoreSettingsChanges_ = ignore; }
  int selectionAlignment() const override { return alignment_; }
  CTFontRef selectionFontTracking(double* tracking, double* leading) const override;

  // --- The handles ---
  bool transformHandleBegin(size_t index) override;
  void transformHandleMoved(size_t index) override;
  void transformHandleEnd() override;
  void transformHandleLongPress(size_t) override {}

  // --- The text view ---
  void textViewDidChange(UITextView& view) override;
  void textViewDidEndEditing(UITextView& view) override;

 private:
  std::shared_ptr<UIView> desktop() const;
  CGPoint toDesktop(CGPoint canvasPoint) const;
  // The box transform for a text-data transform, through the canvas view.
  CGAffineTransform boxFromText(CGAffineTransform t) const;
  // Sets the box (bounds with the transform at identity, then the transform).
  void placeBox(CGAffineTransform transform, CGSize size);
  // The text colour: the current colour at the settings' opacity.
  std::shared_ptr<UIColor> settingsColor() const;
  // The per-run edits of textSettingsChanged over `range`.
  void restyleRuns(NSMutableAttributedString& text, NSRange range, unsigned changed, bool wholeFontSet) const;

  std::weak_ptr<IMLayer> layer_;
  std::weak_ptr<SketchView> sketchView_;
  std::shared_ptr<IMTextView> contentView_;
  std::array<std::shared_ptr<TransformHandle>, 8> handles_;
  std::array<CGPoint, 8> handleStartPos_{};
  bool draggingToCreate_ = false, dragFirstMove_ = false;
  CGPoint dragCreateStart_ = {0, 0};  // desktop coordinates
  bool handleActive_ = false, interacting_ = false;
  CGAffineTransform startTransform_ = CGAffineTransformIdentity;
  CGSize startScale_ = {1, 1};
  bool autoSize_ = true;
  int alignment_ = 0;
  std::string primaryFont_ = "Helvetica";
  double primaryFontSize_ = 24;
  std::shared_ptr<UIColor> primaryFontColor_;
  bool ignoreSettingsChanges_ = false;
  std::function<void(std::shared_ptr<IMLayerTextData>)> updateBlock_;
  // The text transform the box was last placed from, exact while the box
  // has not moved since.
  CGAffineTransform placedBox_ = CGAffineTransformIdentity, placedText_ = CGAffineTransformIdentity;
  bool placedExact_ = false;
  CGRect drawnRect_ = CGRectNull;  // what the last re-rasterising drew
  bool drawnKnown_ = false;
  std::vector<NSNotificationObserverToken> observers_;
};
