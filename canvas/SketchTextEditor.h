#pragma once
// The on-canvas text editor as the canvas sees it: the drawing screen's
// text controller implements it, and the canvas holds the open one while a
// text layer is edited. The canvas ends the editing when the edited layer
// goes away or stops being a text layer, and hands it text data that the
// history brought back.
#include <functional>
#include <memory>

class IMLayerTextData;

class SketchTextEditor {
 public:
  virtual ~SketchTextEditor() = default;
  // Finishes the edit and rasterises the text into its layer.
  virtual void endEditing() = 0;
  virtual void setData(std::shared_ptr<IMLayerTextData> data) = 0;
  // Called with the edited text data; none removes the block.
  virtual void setUpdateBlock(std::function<void(std::shared_ptr<IMLayerTextData>)> block) = 0;
  // Re-places the editor after the canvas's transform changed.
  virtual void updateSketchTransform() {}
};
