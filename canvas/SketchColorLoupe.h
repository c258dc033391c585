#pragma once
// The eyedropper loupe as the canvas sees it: the colour panels' sample
// view implements it, and the canvas gives it the colour under the finger.
#include <memory>

class UIColor;

class SketchColorLoupe {
 public:
  virtual ~SketchColorLoupe() = default;
  virtual void setColor(std::shared_ptr<UIColor> color) = 0;
};
