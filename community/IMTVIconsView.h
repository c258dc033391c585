#pragma once
// The TV's horizontal strip of sketch icons, the icon under its centre
// being the selected sketch. Only the icons in a band one superview wide
// plus two icons are placed; the others go to a reuse set and come back
// for new indexes, so the strip never holds more than a screenful.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "platform/uikit/UIScrollView.h"

class IMTVDataSource;
class IMTVIcon;
class UIGestureRecognizer;

class IMTVIconsView : public UIScrollView, public UIScrollViewDelegate {
 public:
  using SelectBlock = std::function<void(int32_t index)>;
  static constexpr int64_t kNoneFirst = std::numeric_limits<int64_t>::max();
  static constexpr int64_t kNoneLast = std::numeric_limits<int64_t>::min();

  explicit IMTVIconsView(CGRect frame = CGRectZero);
  // A strip as the viewer's interface file makes it: its own delegate.
  static std::shared_ptr<IMTVIconsView> initWithCoder(CGRect frame);
  std::string className() const override { return "IMTVIconsView"; }

  std::shared_ptr<IMTVDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<IMTVDataSource>& source) { dataSource_ = source; }
  const SelectBlock& selectBlock() const { return selectBlock_; }
  void setSelectBlock(SelectBlock block) { selectBlock_ = std::move(block); }
  CGSize thumbSize() const { return thumbSize_; }
  int64_t firstVisibleIndex() const { return firstVisibleIndex_; }
  int64_t lastVisibleIndex() const { return lastVisibleIndex_; }
  const std::set<std::shared_ptr<IMTVIcon>>& reusableViews() const { return reusableViews_; }

  // The list was replaced: every icon leaves, and the strip lays out anew.
  void reloadData();
  // A page was appended: lays out at once.
  void extendData();
  // Centres the icon of `index`, animated when it is less than a
  // superview's width away.
  void scrollTo(uint64_t index);
  std::shared_ptr<IMTVIcon> dequeueReusableIconView();
  void queueReusableIconViews();
  void iconTapped(UIGestureRecognizer& recognizer);

  // Touches over the whole width of the superview, within the strip's height.
  bool pointInside(CGPoint p, const std::shared_ptr<UIEvent>& event) const override;
  // The icon under the centre once a fling ends.
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;
  void layoutSubviews() override;

 protected:
  void contentOffsetDidChange() override { setNeedsLayout(); }

 private:
  CGFloat superviewWidth() const;
  void recycle(const std::shared_ptr<IMTVIcon>& icon);
  std::shared_ptr<IMTVIcon> makeIcon();

  int64_t firstVisibleIndex_ = kNoneFirst;
  int64_t lastVisibleIndex_ = kNoneLast;
  std::set<std::shared_ptr<IMTVIcon>> reusableViews_;
  SelectBlock selectBlock_;
  CGSize thumbSize_{68, 68};
  std::weak_ptr<IMTVDataSource> dataSource_;
};
