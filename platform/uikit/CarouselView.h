#pragma once
// A row of item views arranged around the current item in one of eleven
// arrangements (flat, on a turning ring or cylinder, on an upright wheel,
// as a flow of tilted covers, or receding into the distance). Each
// arrangement places an item view only by its offset from the current
// item, so scrolling is moving that one number; docs/carousel.md holds
// the rules. Only the views within the number of visible items are kept;
// the others wait to be offered again to the data source.
//
// Options (wrap, visible items, tilt, spacing) are asked of the delegate,
// which may keep the arrangement's default by answering it back.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/uikit/UIView.h"

class CarouselView;

enum class CarouselType {
  Linear,
  Rotary,
  InvertedRotary,
  Cylinder,
  InvertedCylinder,
  Wheel,
  InvertedWheel,
  CoverFlow,
  CoverFlow2,
  TimeMachine,
  InvertedTimeMachine,
};

enum class CarouselOption { Wrap, VisibleItems, Tilt, Spacing };

class CarouselDataSource {
 public:
  virtual ~CarouselDataSource() = default;
  virtual long numberOfItemsInCarousel(CarouselView& carousel) = 0;
  // The view of item `index`; `reusing` is a view the carousel no longer
  // shows (or null).
  virtual std::shared_ptr<UIView> viewForItemAtIndex(CarouselView& carousel, long index,
                                                     const std::shared_ptr<UIView>& reusing) = 0;
};

class CarouselDelegate {
 public:
  virtual ~CarouselDelegate() = default;
  virtual void didSelectItemAtIndex(CarouselView&, long) {}
  virtual CGFloat valueForOption(CarouselView&, CarouselOption, CGFloat value) { return value; }
};

class CarouselView : public UIView {
 public:
  // How far away the eye is from the row, in points (the perspective).
  static constexpr CGFloat kEyeDistance = 500;

  explicit CarouselView(CGRect frame = CGRectZero);
  static std::shared_ptr<CarouselView> make(CGRect frame) { return std::make_shared<CarouselView>(frame); }
  std::string className() const override { return "CarouselView"; }

  std::shared_ptr<CarouselDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<CarouselDataSource>& d) { dataSource_ = d; setNeedsLayout(); }
  std::shared_ptr<CarouselDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<CarouselDelegate>& d) { delegate_ = d; setNeedsLayout(); }
  CarouselType type() const { return type_; }
  void setType(CarouselType type) { type_ = type; setNeedsLayout(); }

  void reloadData();
  long numberOfItems() const { return count_; }
  long currentItemIndex() const;
  void setCurrentItemIndex(long index);
  // The fractional item index at the centre.
  CGFloat scrollOffset() const { return offset_; }
  void setScrollOffset(CGFloat offset);
  // Animates (over 0.3 s) to the item, the short way round when wrapping.
  void scrollToItemAtIndex(long index, bool animated);

  // The options in force: the delegate's answers to the defaults.
  bool isWrapEnabled() const;
  long numberOfVisibleItems() const;
  CGFloat tilt() const;
  CGFloat spacing() const;
  // The arrangement's own defaults.
  CGFloat defaultValue(CarouselOption option) const;

  // The view shown for the item, or null when it is not on screen.
  std::shared_ptr<UIView> itemViewAtIndex(long index) const;
  std::vector<long> indexesForVisibleItems() const;
  // The width of one item (that of the first item view).
  CGFloat itemWidth() const { return itemWidth_; }
  // Where an arrangement puts an item at `offset` from the current one:
  // the shift from the centre, depth (towards the eye is positive), the
  // scale of each axis before perspective, the turn and the opacity.
  struct Placement {
    CGFloat x = 0, y = 0, z = 0;
    CGFloat scaleX = 1, scaleY = 1;
    CGFloat angle = 0;
    CGFloat alpha = 1;
  };
  Placement placementForOffset(CGFloat offset) const;

  void layoutSubviews() override;
  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

 private:
  CGFloat option(CarouselOption option) const;
  // The item's offset from the scroll offset (the short way round when wrapping).
  CGFloat offsetOfItem(long index) const;
  long clampedIndex(long index) const;
  void loadVisibleViews();
  void placeViews();
  std::shared_ptr<UIView> loadView(long index);

  std::weak_ptr<CarouselDataSource> dataSource_;
  std::weak_ptr<CarouselDelegate> delegate_;
  CarouselType type_ = CarouselType::Linear;
  long count_ = 0;
  bool needsReload_ = true;
  CGFloat offset_ = 0;
  CGFloat itemWidth_ = 0;
  std::map<long, std::shared_ptr<UIView>> views_;
  std::vector<std::shared_ptr<UIView>> reusable_;
  // Touch tracking: where the finger went down and the offset then.
  std::optional<CGPoint> touchStart_;
  CGFloat startOffset_ = 0;
  bool dragged_ = false;
};
