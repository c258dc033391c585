#pragma once
// One tile of the new-canvas preset grid: a thumbnail, the preset's name,
// its size and the layers a canvas of that size may have. A tile without a
// preview image draws its thumbnail (a 2048-unit guide grid with circles)
// on a global queue and sets it on the main queue. A tile whose size the
// device cannot hold shows disabled and ignores taps.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class UIImage;
class UIImageView;
class UILabel;

class ResolutionPreset : public UIView {
 public:
  // Made through `make`, which adds the subviews once the tile is owned.
  ResolutionPreset(CGRect frame, const std::string& name, CGSize resolution, int layers, const std::string& preview);
  static std::shared_ptr<ResolutionPreset> make(CGRect frame, const std::string& name, CGSize resolution, int layers,
                                                const std::string& preview);
  std::string className() const override { return "ResolutionPreset"; }

  // The thumbnail side for a tile height.
  static CGFloat thumbSizeForViewHeight(CGFloat height) { return height - 40; }
  // The drawn thumbnail of a canvas of `size` in a square of `side` points
  // at `scale` pixels a point.
  static std::shared_ptr<UIImage> drawThumbnail(CGSize size, CGFloat side, CGFloat scale);

  // A disabled tile is faded, says "too big" and ignores touches.
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  std::function<void()>& block() { return block_; }
  CGSize resolution() const { return resolution_; }
  const std::string& name() const { return name_; }
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<UILabel>& nameLabel() const { return nameLabel_; }
  const std::shared_ptr<UILabel>& resolutionLabel() const { return resolutionLabel_; }
  const std::shared_ptr<UILabel>& layersLabel() const { return layersLabel_; }

  void layoutSubviews() override;
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;
  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

 private:
  void loadThumbnail(const std::string& preview);
  void setThumbnail(const std::shared_ptr<UIImage>& image);

  std::string name_;
  CGSize resolution_;
  bool selected_ = false;
  bool enabled_ = true;
  std::function<void()> block_;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UILabel> nameLabel_, resolutionLabel_, layersLabel_;
};
