#pragma once
// A row of shared brushes: the tip shape, the title over the attribution,
// the stroke preview, a progress bar shown while the brush downloads and
// the download count as a badge at the right edge (hidden when empty).
#include <memory>
#include <string>

#include "platform/uikit/UITableViewCell.h"

class UIImageView;
class UILabel;
class UIProgressView;

class BrushDownloadCell : public UITableViewCell {
 public:
  static constexpr const char* kIdentifier = "BrushDownloadCell";

  BrushDownloadCell();
  static std::shared_ptr<BrushDownloadCell> make();
  std::string className() const override { return "BrushDownloadCell"; }

  const std::shared_ptr<UIImageView>& imageShape() const { return imageShape_; }
  const std::shared_ptr<UILabel>& label() const { return label_; }
  const std::shared_ptr<UILabel>& sublabel() const { return sublabel_; }
  const std::shared_ptr<UIImageView>& imagePreview() const { return imagePreview_; }
  const std::shared_ptr<UIProgressView>& progress() const { return progress_; }
  const std::shared_ptr<UILabel>& downloadLabel() const { return downloadLabel_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<UIImageView> imageShape_;
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<UILabel> sublabel_;
  std::shared_ptr<UIImageView> imagePreview_;
  std::shared_ptr<UIProgressView> progress_;
  std::shared_ptr<UILabel> downloadLabel_;
};
