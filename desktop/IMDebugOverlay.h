#pragma once
// A transparent view over the drawing desktop that strokes rectangles for
// debugging (dirty regions, tiles), each in its own colour. It holds at
// most 1024 of them and drops later ones, so a runaway caller costs a
// bounded redraw. The last one made is the class's shared instance (held
// weakly, so it goes with its view).
#include <memory>
#include <vector>

#include "platform/uikit/UIView.h"

class UIColor;

class IMDebugOverlay : public UIView {
 public:
  static constexpr size_t kMaxRects = 1024;

  static std::shared_ptr<IMDebugOverlay> make(CGRect frame = CGRectZero);
  explicit IMDebugOverlay(CGRect frame = CGRectZero);
  std::string className() const override { return "IMDebugOverlay"; }
  // The last made and still living overlay, or null.
  static std::shared_ptr<IMDebugOverlay> shared();

  // Appends the rectangle while fewer than 1024 are held, and redraws.
  void addRect(CGRect rect, std::shared_ptr<UIColor> color);
  void clear();
  size_t count() const { return rects_.size(); }

  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  struct Entry {
    CGRect rect;
    std::shared_ptr<UIColor> color;
  };
  std::vector<Entry> rects_;
};
