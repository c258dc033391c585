#pragma once
// The "carousel" card: square images (the card's height, whole points)
// arranged by the carousel view in one of its eleven arrangements ("mode").
// Image-host pictures are requested as square crops of that side. The
// options "wrap", "visible-items", "tilt" and "spacing" are answered to
// the carousel view; where a key holds its neutral value (tilt below 0,
// 0 visible items, spacing 0) the view keeps its own default.
#include <memory>
#include <optional>
#include <string>

#include "panels/IMCard.h"
#include "platform/uikit/CarouselView.h"

class IMCardCarousel : public IMCard, public CarouselDataSource, public CarouselDelegate {
 public:
  ~IMCardCarousel() override;
  std::string className() const override { return "IMCardCarousel"; }
  std::string cardType() const override { return "carousel"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override;
  void update() override;
  void layoutSubviews() override;
  void dumpInto(NSAny& entry) const override;

  long numberOfItemsInCarousel(CarouselView&) override;
  std::shared_ptr<UIView> viewForItemAtIndex(CarouselView&, long index, const std::shared_ptr<UIView>& reusing) override;
  void didSelectItemAtIndex(CarouselView&, long) override {}
  CGFloat valueForOption(CarouselView&, CarouselOption option, CGFloat value) override;

  // The arrangement of that name, if it is one of the eleven.
  static std::optional<CarouselType> typeNamed(const std::string& name);

  const std::shared_ptr<CarouselView>& carousel() const { return carousel_; }
  const NSAny& items() const { return items_; }
  const std::string& itemsExpression() const { return itemsExpression_; }
  const NSAny& itemStyle() const { return itemStyle_; }
  CGFloat spacing() const { return spacing_; }
  CGFloat tilt() const { return tilt_; }
  long visibleItems() const { return visibleItems_; }
  bool wrap() const { return wrap_; }

 private:
  std::shared_ptr<CarouselView> carousel_;
  NSAny items_;
  std::string itemsExpression_;
  NSAny itemStyle_;
  CGFloat spacing_ = 0, tilt_ = -1;
  long visibleItems_ = 0;
  bool wrap_ = false;
};
