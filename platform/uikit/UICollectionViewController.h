#pragma once
// A view controller that owns a collection view and answers as its data
// source and delegate (empty answers until a subclass fills them). Its view
// is a plain container with the collection view filling it, so that bars a
// subclass adds over the grid stay put while the content scrolls.
#include <memory>

#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIViewController.h"

class UICollectionViewController : public UIViewController,
                                   public UICollectionViewDataSource,
                                   public UICollectionViewDelegate {
 public:
  explicit UICollectionViewController(std::shared_ptr<UICollectionViewFlowLayout> layout);
  std::string className() const override { return "UICollectionViewController"; }

  const std::shared_ptr<UICollectionViewFlowLayout>& collectionViewLayout() const { return layout_; }
  // Loads the view on first use.
  std::shared_ptr<UICollectionView> collectionView();

  void loadView() override;

  long numberOfItemsInSection(UICollectionView&, long) override { return 0; }
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView&, NSIndexPath) override {
    return nullptr;
  }

 private:
  std::shared_ptr<UICollectionViewFlowLayout> layout_;
  std::shared_ptr<UICollectionView> collectionView_;
};
