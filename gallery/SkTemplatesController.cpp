// The templates screen.
#include "gallery/SkTemplatesController.h"

#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"

namespace {

// Built ahead of the controller because a collection view controller takes its layout at
// construction.
std::shared_ptr<UICollectionViewFlowLayout> templatesLayout() {
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setItemSize(CGSizeMake(SkTemplatesController::kItemSide, SkTemplatesController::kItemSide));
  return layout;
}

}  // namespace

SkTemplatesController::SkTemplatesController() : UICollectionViewController(templatesLayout()) {}

void SkTemplatesController::viewDidLoad() {
  UICollectionViewController::viewDidLoad();
  setTitle(NSLocalizedString("Templates", ""));
  // A large title needs both the bar's preference and the item's display mode. The bar belongs to
  // the whole navigation stack, so this setting reaches its other screens too; without a
  // navigation controller it is skipped.
  if (auto nav = navigationController()) nav->navigationBar()->setPrefersLargeTitles(true);
  navigationItem().setLargeTitleDisplayMode(UINavigationItemLargeTitleDisplayModeAlways);
}
