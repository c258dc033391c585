#pragma once
// The "Co-ops" tab: the co-op drawings the community offers, in titled
// sections under a fixed introduction, in a grid of three to seven
// columns. The list is fetched when the screen appears, at most once in
// 300 seconds of appearances; offline, the grid empties and a centred text
// says so. Tapping a co-op opens its preview as a form sheet.
#include <limits>
#include <memory>
#include <vector>

#include "community/CoOpInfo.h"
#include "platform/uikit/UICollectionViewController.h"

class UILabel;

class SkCoOpsController : public UICollectionViewController {
 public:
  static constexpr double kFetchInterval = 300;  // seconds between fetches

  SkCoOpsController();
  static std::shared_ptr<SkCoOpsController> make() { return std::make_shared<SkCoOpsController>(); }
  ~SkCoOpsController() override;
  std::string className() const override { return "SkCoOpsController"; }

  double dateLastFetch() const { return dateLastFetch_; }
  const std::vector<std::shared_ptr<CoOpSection>>& sections() const { return sections_; }
  const std::shared_ptr<UILabel>& noConnectionLabel() const { return noConnectionLabel_; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillTransitionToSize(CGSize size) override;
  void viewDidLayoutSubviews() override;
  void handleThemeChanged();

  // The item size for a view `width` points wide.
  static CGSize itemSizeForWidth(CGFloat width);

  long numberOfSectionsInCollectionView(UICollectionView&) override;
  long numberOfItemsInSection(UICollectionView&, long section) override;
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView&, NSIndexPath ip) override;
  std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView&,
                                                                            const std::string& kind,
                                                                            NSIndexPath ip) override;
  void didSelectItemAtIndexPath(UICollectionView&, NSIndexPath ip) override;

 private:
  void refresh();
  void fetch();
  void takeReply(const NSAny& reply);
  void showOffline();
  void updateItemSize(CGFloat width);

  double dateLastFetch_ = -std::numeric_limits<double>::infinity();  // the distant past
  std::vector<std::shared_ptr<CoOpSection>> sections_;
  std::shared_ptr<UILabel> noConnectionLabel_;
  CGFloat sizedForWidth_ = -1;
};
