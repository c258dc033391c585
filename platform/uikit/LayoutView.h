#pragma once
// LayoutView: a container that arranges its subviews vertically,
// horizontally, stacked, in a wrapping flow or in a grid, with margins,
// spacings, group alignment and per-item options (docs/layout-views.md).
// Frames are a pure function of the inputs: no constraint solving.
//
//   auto box = std::make_shared<LayoutView>(CGRectMake(0, 0, 320, 200));
//   box->setMode(LayoutMode::Grid);
//   box->setColumns(3);
//   box->addSubview(card);
//   box->setOptions(card, {.hStretch = true});
//   box->layoutIfNeeded();
#include <memory>
#include <unordered_map>

#include "platform/uikit/UIView.h"

enum class LayoutMode { Vertical, Horizontal, Stack, Flow, Grid };
enum class LayoutAlign { Start, Center, End };  // left/top, centre, right/bottom

struct LayoutItemOptions {
  LayoutAlign hAlign = LayoutAlign::Center;  // placement in its cell
  LayoutAlign vAlign = LayoutAlign::Center;
  bool hStretch = false;
  bool vStretch = false;
  CGFloat hWeight = 1;
  CGFloat vWeight = 1;
  CGSize minSize = {0, 0};  // minimum desired size
  CGFloat dx = 0;           // added to the gap before the item
  CGFloat dy = 0;
  bool ignoreSize = false;  // takes no room in the arrangement
  bool excluded = false;    // left where it is
};

class LayoutView : public UIView {
 public:
  explicit LayoutView(CGRect frame = CGRectZero) : UIView(frame) {}

  LayoutMode mode() const { return mode_; }
  void setMode(LayoutMode mode);
  int columns() const { return columns_; }
  void setColumns(int columns);
  int rows() const { return rows_; }
  void setRows(int rows);
  UIEdgeInsets margins() const { return margins_; }
  void setMargins(UIEdgeInsets margins);
  CGFloat hSpacing() const { return hSpacing_; }
  void setHSpacing(CGFloat spacing);
  CGFloat vSpacing() const { return vSpacing_; }
  void setVSpacing(CGFloat spacing);
  LayoutAlign hAlign() const { return hAlign_; }  // group alignment
  void setHAlign(LayoutAlign align);
  LayoutAlign vAlign() const { return vAlign_; }
  void setVAlign(LayoutAlign align);

  // Options of a subview (defaults until set).
  LayoutItemOptions options(const UIView* item) const;
  void setOptions(const std::shared_ptr<UIView>& item, const LayoutItemOptions& options);

  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) const override;

  // An item's desired size for a content size (public for nested containers).
  CGSize desiredSize(const std::shared_ptr<UIView>& item, CGSize content) const;

 private:
  void willRemoveSubview(const std::shared_ptr<UIView>& view) override;
  void changed();

  LayoutMode mode_ = LayoutMode::Vertical;
  int columns_ = 0;
  int rows_ = 0;
  UIEdgeInsets margins_ = {0, 0, 0, 0};
  CGFloat hSpacing_ = 0;
  CGFloat vSpacing_ = 0;
  LayoutAlign hAlign_ = LayoutAlign::Center;
  LayoutAlign vAlign_ = LayoutAlign::Center;
  std::unordered_map<const UIView*, LayoutItemOptions> options_;
};
