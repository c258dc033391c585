// The preset grid of the new-canvas dialog: the device's list from
// "ResolutionPresets.json", one tile per element of the chosen category in
// file order, placed in rows that overlap by 3 points. The file can be
// replaced by a layouts sync, so every element is read defensively and a
// size the device cannot hold shows as a disabled tile.
#include <cmath>

#include "gallery/NewSketchViewController2.h"
#include "gallery/ResolutionPreset.h"
#include "panels/IMTextField.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "util/device.h"
#include "util/json_get.h"

namespace {

// Fills the dialog's scroll view for the selected preset category and hands a tapped preset to the
// presenter. updatePresets empties the view, then passes each list element to addPresetTile with
// one shared cursor that accepted tiles push along. A tile's block leads back to choosePreset,
// which checks the size again before calling block_. The scroll view needs its frame first, since
// row breaks and the content size come from its width.
bool presetsOnPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

bool presetsLandscape() {
  auto app = UIApplication::sharedApplication();
  return app && UIInterfaceOrientationIsLandscape(app->statusBarOrientation());
}

}  // namespace

std::vector<std::shared_ptr<ResolutionPreset>> NewSketchViewController2::presetTiles() const {
  std::vector<std::shared_ptr<ResolutionPreset>> tiles;
  if (!scrollView_) return tiles;
  for (const auto& v : scrollView_->subviews())
    if (auto tile = std::dynamic_pointer_cast<ResolutionPreset>(v)) tiles.push_back(tile);
  return tiles;
}

void NewSketchViewController2::updatePresets() {
  const long segment = presetSegment_ ? presetSegment_->selectedSegmentIndex() : 0;
  // Segment 0 is the custom form, and -1, a control with nothing selected, ends there too. Resize
  // mode builds no scrollView_, so it must leave before the lines below.
  if (resizeMode_ || segment <= 0 || segment > 3) {
    updateCustom();
    return;
  }
  for (auto views = scrollView_->subviews(); const auto& v : views) v->removeFromSuperview();
  // These belong to the custom form. updateMaxLayers and rewriteSizeTexts take null to mean that
  // no form is shown, so stale pointers would make them write to detached views.
  widthEdit_ = heightEdit_ = dpiEdit_ = nullptr;
  maxLayersLabel_ = nullptr;
  createButton_ = nullptr;
  static const char* const kCategories[] = {"", "digital", "print", "template"};
  const std::string category = kCategories[segment];
  const CGFloat areaWidth = scrollView_->bounds().size.width;
  const CGSize tile = presetsOnPad() ? CGSizeMake(areaWidth / 2, 120) : CGSizeMake(view()->bounds().size.width, 96);
  const NSAny list = json_get_array(presets_, presetsOnPad() ? "iPad" : "iPhone");
  CGPoint at{0, 0};
  for (size_t i = 0; i < (list.isArray() ? list.count() : 0); ++i) addPresetTile(list[i], category, tile, at);
  // A cursor past 0 means the last row is occupied and adds its height: three tiles on a pad leave
  // y at 120, which gives 240.
  scrollView_->setContentSize({areaWidth, at.y + (at.x > 0 ? tile.height : 0)});
}

void NewSketchViewController2::addPresetTile(const NSAny& element, const std::string& category, CGSize tileSize,
                                             CGPoint& at) {
  if (!element.isDictionary() || json_get_string(element, "category", std::string()) != category) return;
  const std::string name = json_get_string(element, "name", std::string());
  CGSize size{static_cast<CGFloat>(json_get_int(element, "width", 0)),
              static_cast<CGFloat>(json_get_int(element, "height", 0))};
  if (json_get_bool(element, "native", false)) {
    auto screen = UIScreen::mainScreen();
    size = {std::trunc(screen->bounds().size.width * screen->scale()),
            std::trunc(screen->bounds().size.height * screen->scale())};
  }
  if (presetsLandscape()) size = {size.height, size.width};
  if (name.empty() || size.width == 0 || size.height == 0) return;
  // Runs after the landscape swap, so a wide 1920x1080 that became 1080x1920 on a landscape device
  // is turned back.
  if (json_get_bool(element, "wide", false) && size.width < size.height) size = {size.height, size.width};
  const CGFloat areaWidth = scrollView_->bounds().size.width;
  // Placed after the early returns, so a skipped element leaves no gap. On a pad 600 points wide,
  // tiles start at 0 and 297; the third would end at 894 and wraps.
  if (at.x > 0 && at.x + tileSize.width > areaWidth) at = {0, at.y + tileSize.height};
  const int layers = max_layer_count(static_cast<int32_t>(size.width), static_cast<int32_t>(size.height));
  auto tile = ResolutionPreset::make(CGRectMake(at.x, at.y, tileSize.width, tileSize.height), name, size, layers,
                                     json_get_string(element, "preview", std::string()));
  tile->setEnabled(isValidSize(size.width, size.height));
  // The dialog owns the scroll view that holds the tile, so a strong pointer in the block would
  // form a cycle.
  std::weak_ptr<NewSketchViewController2> weak = self();
  tile->block() = [weak, size, element] {
    if (auto dialog = weak.lock()) dialog->choosePreset(size, element);
  };
  scrollView_->addSubview(tile);
  at.x += tileSize.width - 3;
}

void NewSketchViewController2::choosePreset(CGSize size, const NSAny& element) {
  if (!isValidSize(size.width, size.height)) return;
  resolution_ = size;
  const NSAny background = json_get_string(element, "background", nullptr);
  std::optional<std::string> name;
  if (nameEdit_) name = nameEdit_->text();
  // Width and height are pixels whatever the unit says, and the DPI comes from the element, not
  // from dpi_.
  if (block_)
    block_(name, json_get_string(element, "unit", std::string("px")),
           background.isString() ? std::optional<std::string>(background.stringValue()) : std::nullopt, size.width,
           size.height, json_get_float(element, "dpi", 300));
}
