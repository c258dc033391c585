#pragma once
// The on-canvas text editor as the canvas sees it: the drawing screen's
// text controller implements it, and the canvas holds the open one while a
// text layer is edited. The canvas attaches it to the active layer, passes
// it the Text tool's touches, ends the editing when the edited layer goes
// away or stops being a text layer, and hands it text data that the history
// brought back.
#include <functional>
#include <memory>

#include "platform/cg/cg_geometry.h"

class IMLayer;
class IMLayerTextData;
class SketchView;
class UITouch;

class SketchTextEditor {
 public:
  virtual ~SketchTextEditor() = default;
  // Edits the layer's text in place over the canvas view.
  virtual void attachTo(const std::shared_ptr<SketchView>& view, const std::shared_ptr<IMLayer>& layer) = 0;
  // Finishes the edit and rasterises the text into its layer.
  virtual void endEditing() = 0;
  virtual void setData(std::shared_ptr<IMLayerTextData> data) = 0;
  // Called with the edited text data; none removes the block.
  virtual void setUpdateBlock(std::function<void(std::shared_ptr<IMLayerTextData>)> block) = 0;
  // The Text tool's touches, at canvas points.
  virtual void touchBegin(const std::shared_ptr<UITouch>& touch, CGPoint point) = 0;
  virtual void touchMove(const std::shared_ptr<UITouch>& touch, CGPoint point) = 0;
  virtual void touchEnd(const std::shared_ptr<UITouch>& touch, CGPoint point) = 0;
  // Starts drawing a new text box from the canvas point.
  virtual void dragCreateBegin(CGPoint point) = 0;
  virtual bool isDraggingToCreate() const = 0;
  // Re-places the editor after the canvas transform changed.
  virtual void updateSketchTransform() = 0;
};
