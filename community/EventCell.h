#pragma once
// A row of the events list: the event's thumbnail at the left as a square
// of the row's height, its title, and its count in a small badge at the
// right that hides when it has no text.
#include <memory>
#include <string>

#include "platform/uikit/UITableViewCell.h"

class UIImageView;
class UILabel;

class EventCell : public UITableViewCell {
 public:
  explicit EventCell(const std::string& reuseIdentifier);
  std::string className() const override { return "EventCell"; }

  const std::shared_ptr<UILabel>& countLabel() const { return countLabel_; }
  const std::shared_ptr<UIImageView>& image() const { return image_; }
  const std::shared_ptr<UILabel>& label() const { return label_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<UILabel> countLabel_;
  std::shared_ptr<UIImageView> image_;
  std::shared_ptr<UILabel> label_;
};
