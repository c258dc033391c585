#include "toolsettings/IMImageLibraryViewController.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#include "documents/Util.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "toolsettings/IMImageLibraryCell.h"

namespace {

namespace fs = std::filesystem;

std::shared_ptr<UICollectionViewFlowLayout> library_layout() {
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setItemSize(CGSizeMake(192, 192));
  layout->setSectionInset(UIEdgeInsetsMake(10, 10, 10, 10));
  return layout;
}

// The preset folders in name order (the file system gives no stable one),
// without hidden entries, loose files or links.
std::vector<fs::path> preset_folders(const fs::path& base) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(base, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code sec;
    if (fs::is_directory(it->symlink_status(sec))) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

IMImageLibraryViewController::IMImageLibraryViewController(bool shapeImages)
    : UICollectionViewController(library_layout()), shapeImages_(shapeImages) {}

std::shared_ptr<IMImageLibraryViewController> IMImageLibraryViewController::initWithKind(const std::string& kind) {
  auto library = std::make_shared<IMImageLibraryViewController>(kind == "shape");
  library->startListing();
  return library;
}

std::vector<std::string> IMImageLibraryViewController::listImageFiles(bool shapeImages) {
  const fs::path base = fs::path(Util::getPrivateDocsDir()) / "Presets" / "Brush";
  std::vector<std::string> list;
  std::set<uintmax_t> sizes;
  for (const auto& folder : preset_folders(base)) {
    const fs::path candidate = folder / (shapeImages ? "0.png" : "pattern.png");
    std::error_code ec;
    const uintmax_t size = fs::file_size(candidate, ec);
    if (ec) continue;
    if (!sizes.insert(size).second) continue;  // told apart by size alone
    list.push_back(candidate.string());
  }
  return list;
}

void IMImageLibraryViewController::startListing() {
  std::weak_ptr<IMImageLibraryViewController> weak =
      std::static_pointer_cast<IMImageLibraryViewController>(sharedController());
  const bool shapes = shapeImages_;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), [weak, shapes] {
    auto list = listImageFiles(shapes);
    dispatch_async(dispatch_get_main_queue(), [weak, list = std::move(list)] {
      auto self = weak.lock();
      if (!self) return;
      self->imagePaths_ = list;
      self->listed_ = true;
      if (self->isViewLoaded()) self->collectionView()->reloadData();
    });
  });
}

CGSize IMImageLibraryViewController::itemSizeForWidth(CGFloat width) {
  const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  const double columns = std::clamp(std::ceil(width / (pad ? 175.0 : 150.0)), 3.0, 7.0);
  const double w = std::floor((width - 20 - (columns - 1) * 10) / columns);
  return CGSizeMake(w, w + 20);
}

void IMImageLibraryViewController::updateItemSizeForWidth(CGFloat width) {
  collectionViewLayout()->setItemSize(itemSizeForWidth(width));
  if (isViewLoaded()) collectionView()->setNeedsLayout();
}

void IMImageLibraryViewController::viewDidLoad() {
  UICollectionViewController::viewDidLoad();
  collectionView()->registerCell(IMImageLibraryCell::kReuseIdentifier,
                                 [](const std::string&) { return IMImageLibraryCell::make(); });
  setTitle(NSLocalizedString(shapeImages_ ? "Shape Library" : "Texture Library", ""));
  std::weak_ptr<IMImageLibraryViewController> weak =
      std::static_pointer_cast<IMImageLibraryViewController>(sharedController());
  navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
        if (auto self = weak.lock()) self->handleCancel();
      }));
}

void IMImageLibraryViewController::viewWillAppear(bool animated) {
  UICollectionViewController::viewWillAppear(animated);
  updateItemSizeForWidth(view()->bounds().size.width);
}

void IMImageLibraryViewController::viewWillTransitionToSize(CGSize size) {
  UICollectionViewController::viewWillTransitionToSize(size);
  updateItemSizeForWidth(size.width);
}

void IMImageLibraryViewController::handleCancel() { dismissViewControllerAnimated(true); }

long IMImageLibraryViewController::numberOfItemsInSection(UICollectionView&, long) {
  return static_cast<long>(imagePaths_.size());
}

// The full file is the thumbnail: read each time a cell is configured.
std::shared_ptr<UICollectionViewCell> IMImageLibraryViewController::cellForItemAtIndexPath(UICollectionView& view,
                                                                                          NSIndexPath ip) {
  auto cell = std::static_pointer_cast<IMImageLibraryCell>(
      view.dequeueReusableCellWithReuseIdentifier(IMImageLibraryCell::kReuseIdentifier, ip));
  const auto item = static_cast<size_t>(ip.item());
  cell->imageView()->setImage(item < imagePaths_.size() ? UIImage::imageWithContentsOfFile(imagePaths_[item]) : nullptr);
  cell->setNeedsLayout();
  return cell;
}

void IMImageLibraryViewController::didSelectItemAtIndexPath(UICollectionView&, NSIndexPath ip) {
  const auto item = static_cast<size_t>(ip.item());
  if (!selectBlock_ || item >= imagePaths_.size()) return;
  const std::string path = imagePaths_[item];
  auto block = selectBlock_;
  block(path);
  dismissViewControllerAnimated(true);
}
