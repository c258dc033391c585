#pragma once
// A statistics row with a caption, a picture and a transparency view, kept
// for screens that show a drawing's transparency; the statistics screen
// itself does not make it. Its picture replaces the standard image view.
#include <memory>
#include <string>

#include "platform/uikit/UITableViewCell.h"

class UIImageView;
class UILabel;

class SketchStatsTransparencyCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  std::string className() const override { return "SketchStatsTransparencyCell"; }

  const std::shared_ptr<UILabel>& label() const { return label_; }
  void setLabel(std::shared_ptr<UILabel> label) { label_ = std::move(label); }
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  void setImageView(std::shared_ptr<UIImageView> view) { imageView_ = std::move(view); }
  const std::shared_ptr<UIView>& transparency() const { return transparency_; }
  void setTransparency(std::shared_ptr<UIView> view) { transparency_ = std::move(view); }

 private:
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UIView> transparency_;
};
