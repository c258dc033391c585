#include "platform/uikit/UICollectionViewController.h"

UICollectionViewController::UICollectionViewController(std::shared_ptr<UICollectionViewFlowLayout> layout)
    : layout_(layout ? std::move(layout) : std::make_shared<UICollectionViewFlowLayout>()) {}

std::shared_ptr<UICollectionView> UICollectionViewController::collectionView() {
  loadViewIfNeeded();
  return collectionView_;
}

void UICollectionViewController::loadView() {
  CGRect frame = CGRectMake(0, 0, 320, 480);
  auto container = UIView::make(frame);
  collectionView_ = UICollectionView::make(frame, layout_);
  collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  container->addSubview(collectionView_);
  auto self = std::dynamic_pointer_cast<UICollectionViewController>(sharedController());
  collectionView_->setDataSource(self);
  collectionView_->setDelegate(self);
  setView(container);
}
