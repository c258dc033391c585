// Carousel card: keys, the arrangement by name, item views with their
// cropped image addresses, and the options answered to the carousel view.
#include "panels/IMCardCarousel.h"

#include <cmath>
#include <utility>

#include "panels/IMCardExpression.h"
#include "panels/IMCardImage.h"
#include "panels/IMCardItems.h"
#include "panels/IMDeck.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIImageView.h"
#include "util/json_get.h"

std::optional<CarouselType> IMCardCarousel::typeNamed(const std::string& name) {
  static const std::pair<const char*, CarouselType> kNames[] = {
      {"linear", CarouselType::Linear},
      {"rotary", CarouselType::Rotary},
      {"inverted-rotary", CarouselType::InvertedRotary},
      {"cylinder", CarouselType::Cylinder},
      {"inverted-cylinder", CarouselType::InvertedCylinder},
      {"wheel", CarouselType::Wheel},
      {"inverted-wheel", CarouselType::InvertedWheel},
      {"cover-flow", CarouselType::CoverFlow},
      {"cover-flow-2", CarouselType::CoverFlow2},
      {"time-machine", CarouselType::TimeMachine},
      {"inverted-time-machine", CarouselType::InvertedTimeMachine},
  };
  for (const auto& [n, type] : kNames) {
    if (name == n) return type;
  }
  return std::nullopt;
}

IMCardCarousel::~IMCardCarousel() {
  auto cache = ImageDownloadCache::shared();
  if (!cache || !carousel_) return;
  for (long i : carousel_->indexesForVisibleItems()) {
    if (auto v = std::dynamic_pointer_cast<UIImageView>(carousel_->itemViewAtIndex(i))) cache->cancelLoad(v.get());
  }
}

void IMCardCarousel::initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) {
  IMCard::initWithJson(node, deck);
  if (!deck) return;
  card_items::read(node, *deck, std::static_pointer_cast<IMCard>(sharedView()), items_, itemsExpression_);
  NSAny style = node.objectForKey("item-style");
  if (style.isDictionary()) itemStyle_ = style;
  spacing_ = json_get_float(node, "spacing", 0);
  tilt_ = json_get_float(node, "tilt", -1);
  visibleItems_ = json_get_int(node, "visible-items", 0);
  wrap_ = json_get_bool(node, "wrap", false);
  carousel_ = CarouselView::make(bounds());
  auto self = std::static_pointer_cast<IMCardCarousel>(sharedView());
  carousel_->setDataSource(self);
  carousel_->setDelegate(self);
  if (auto type = typeNamed(json_get_string(node, "mode", "cover-flow"))) carousel_->setType(*type);
  addSubview(carousel_);
  setOptions(carousel_, {.excluded = true});
  update();
}

void IMCardCarousel::update() {
  IMCard::update();
  auto deck = this->deck();
  if (deck && carousel_ && card_items::refresh(*deck, itemsExpression_, items_)) carousel_->reloadData();
}

long IMCardCarousel::numberOfItemsInCarousel(CarouselView&) {
  return items_.isArray() ? static_cast<long>(items_.count()) : 0;
}

std::shared_ptr<UIView> IMCardCarousel::viewForItemAtIndex(CarouselView&, long index,
                                                           const std::shared_ptr<UIView>& reusing) {
  CGFloat side = std::trunc(bounds().size.height);
  auto view = std::dynamic_pointer_cast<UIImageView>(reusing);
  if (view) {
    view->setBounds(CGRectMake(0, 0, side, side));
  } else {
    view = UIImageView::make(CGRectMake(0, 0, side, side));
    if (auto deck = this->deck(); deck && itemStyle_.isDictionary()) deck->applyStyles(itemStyle_, view);
  }
  NSAny item = items_.arrayItems().at(static_cast<size_t>(index));
  std::string url = IMCardExpression::resizedImageUrl(json_get_string(item, "src", ""), static_cast<int>(side), true);
  view->setImage(nullptr);
  if (auto cache = IMCardImage::imageCache()) cache->loadImage(view, url, nullptr);
  return view;
}

CGFloat IMCardCarousel::valueForOption(CarouselView&, CarouselOption option, CGFloat value) {
  switch (option) {
    case CarouselOption::Wrap:
      return wrap_ ? 1 : 0;
    case CarouselOption::VisibleItems:
      return visibleItems_ != 0 ? static_cast<CGFloat>(visibleItems_) : value;
    case CarouselOption::Tilt:
      return tilt_ >= 0 ? tilt_ : value;
    case CarouselOption::Spacing:
      return spacing_ != 0 ? spacing_ : value;
  }
  return value;
}

void IMCardCarousel::layoutSubviews() {
  IMCard::layoutSubviews();
  if (!carousel_) return;
  CGFloat side = std::trunc(bounds().size.height);
  // Item views follow the card's height.
  if (carousel_->itemWidth() != side && carousel_->bounds().size.height != bounds().size.height) {
    carousel_->reloadData();
  }
  carousel_->setFrame(bounds());
}

void IMCardCarousel::dumpInto(NSAny& entry) const {
  entry.setObject(NSAny(static_cast<int64_t>(items_.isArray() ? items_.count() : 0)), "items");
}
