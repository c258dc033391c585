#pragma once
// A row of background templates: the thumbnail, the title over the
// attribution, a progress bar shown while the template downloads and the
// download count as a grey badge at the right edge (hidden when empty).
#include <memory>
#include <string>

#include "platform/uikit/UITableViewCell.h"

class UIImageView;
class UILabel;
class UIProgressView;

class BackgroundCell : public UITableViewCell {
 public:
  static constexpr const char* kIdentifier = "BackgroundCell";

  BackgroundCell();
  static std::shared_ptr<BackgroundCell> make();
  std::string className() const override { return "BackgroundCell"; }

  const std::shared_ptr<UIImageView>& image() const { return image_; }
  const std::shared_ptr<UILabel>& label() const { return label_; }
  const std::shared_ptr<UILabel>& sublabel() const { return sublabel_; }
  const std::shared_ptr<UIProgressView>& progress() const { return progress_; }
  const std::shared_ptr<UILabel>& downloadLabel() const { return downloadLabel_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<UIImageView> image_;
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<UILabel> sublabel_;
  std::shared_ptr<UIProgressView> progress_;
  std::shared_ptr<UILabel> downloadLabel_;
};
