#pragma once
// A modal grid of the tip ("0.png") or texture ("pattern.png") images that
// the user's own Brush presets hold, to reuse one in the current preset.
// The folder scan runs on a global queue as soon as the controller is made;
// the grid fills when the list reaches the main queue. Files are told apart
// by their byte size alone, so one picture shows once however many presets
// carry it. Nothing is copied, decoded ahead or written.
//
//   auto library = IMImageLibraryViewController::initWithKind("pattern");
//   library->setSelectBlock([](const std::string& path) { ... });
//   panel->presentViewController(IMNavigationController::make(library), true);
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UICollectionViewController.h"

class IMImageLibraryViewController : public UICollectionViewController {
 public:
  using SelectBlock = std::function<void(const std::string& path)>;

  // Tips when `kind` is "shape", else textures; starts the listing.
  static std::shared_ptr<IMImageLibraryViewController> initWithKind(const std::string& kind);
  explicit IMImageLibraryViewController(bool shapeImages);
  std::string className() const override { return "IMImageLibraryViewController"; }

  const std::vector<std::string>& imagePaths() const { return imagePaths_; }
  bool shapeImages() const { return shapeImages_; }
  // True once the listing reached the main queue.
  bool listed() const { return listed_; }
  const SelectBlock& selectBlock() const { return selectBlock_; }
  void setSelectBlock(SelectBlock block) { selectBlock_ = std::move(block); }

  // The candidate files under "Presets/Brush" of the private documents, in
  // listing order (what the scan hands to the main queue).
  static std::vector<std::string> listImageFiles(bool shapeImages);
  // Item size for a view `width` points wide: 3 to 7 columns of about 175
  // points on a pad, 150 elsewhere, 10 points apart inside 10-point insets.
  static CGSize itemSizeForWidth(CGFloat width);
  void updateItemSizeForWidth(CGFloat width);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillTransitionToSize(CGSize size) override;
  void handleCancel();

  long numberOfItemsInSection(UICollectionView&, long section) override;
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;
  void didSelectItemAtIndexPath(UICollectionView& view, NSIndexPath ip) override;

 private:
  void startListing();

  std::vector<std::string> imagePaths_;
  bool shapeImages_;
  bool listed_ = false;
  SelectBlock selectBlock_;
};
