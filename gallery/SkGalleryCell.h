#pragma once
// A tile of the gallery grid showing one save slot: a sketch's thumbnail or
// a folder icon, above its title. The picture is fitted into the box above
// the caption only once it holds an image; a missing thumbnail is logged
// and the tile shows its title alone.
#include <memory>
#include <string>

#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

class Slot;
class SkGalleryController;

class SkGalleryCell : public UICollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "Cell";
  static constexpr double kSelectionAnimationDuration = 0.25;
  static constexpr double kHoverScale = 1.5;

  // Use make(): the tile's views are installed once it is shared.
  explicit SkGalleryCell(std::string reuseIdentifier = kReuseIdentifier, CGRect frame = CGRectMake(0, 0, 93, 113));
  static std::shared_ptr<SkGalleryCell> make(const std::string& reuseIdentifier = kReuseIdentifier);
  std::string className() const override { return "SkGalleryCell"; }

  std::shared_ptr<SkGalleryController> gallery() const { return gallery_.lock(); }
  void setGallery(const std::shared_ptr<SkGalleryController>& g) { gallery_ = g; }
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<UILabel>& label() const { return label_; }
  const std::shared_ptr<Slot>& slot() const { return slot_; }
  // Shows the slot (or nothing) at once.
  void setSlot(std::shared_ptr<Slot> slot);
  bool hover() const { return hover_; }
  // Enlarges the picture while a drag hovers; the same value again does nothing.
  void setHover(bool hover);
  // Lights the tile in the accent colour and fades it out.
  void flash();

  void prepareForReuse() override;
  void layoutSubviews() override;
  void setSelected(bool selected) override;
  bool canBecomeFirstResponder() const override { return true; }
  bool canPerformAction(const std::string& action, const std::shared_ptr<UIResponder>& sender) const override;
  // "handleDuplicate:" duplicates the sketch, "handleShare:" shares it from
  // the tile's content view; the other slot actions wait
  // for the gallery's slot operations and are not performed yet.
  bool performAction(const std::string& action, const std::shared_ptr<UIResponder>& sender) override;

 private:
  void install();
  void refresh();
  bool isSketch() const;

  std::weak_ptr<SkGalleryController> gallery_;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<Slot> slot_;
  bool hover_ = false;
};
