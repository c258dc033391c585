#pragma once
// The filter editor: a full-screen screen that tries one filter of the
// filter table on the active layer's image, with controls made from the
// filter's parameters, a live preview (FilteredImageView), a before/after
// switch and a list of filters. Only Done changes the layer: the full-size
// result goes to the canvas as one undoable step. While the editor knows
// the canvas it holds one pin on it, so the canvas stays loaded.
//
//   auto editor = LayerFilterViewController::make();
//   editor->setImage(layerImage);
//   editor->setSketchView(canvas);
//   presenter->presentViewController(UINavigationController::make(editor), false);
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colorlayers/FilterTableViewController.h"
#include "colorlayers/FilteredImageView.h"
#include "platform/uikit/UIViewController.h"

class SketchView;
class UIBarButtonItem;
class UIButton;
class UIControl;
class UIPopoverController;

class LayerFilterViewController : public UIViewController,
                                  public FilteredImageViewDataSource,
                                  public FilterTableViewControllerDelegate {
 public:
  // The row to open with: 1, or the stored "imageFilter" when it is a number below 34.
  LayerFilterViewController();
  ~LayerFilterViewController() override;
  static std::shared_ptr<LayerFilterViewController> make() { return std::make_shared<LayerFilterViewController>(); }
  std::string className() const override { return "LayerFilterViewController"; }

  const UIImageRef& image() const { return image_; }
  void setImage(const UIImageRef& image);
  std::shared_ptr<SketchView> sketchView() const { return sketchView_.lock(); }
  // Moves the pin from a previous canvas to this one.
  void setSketchView(const std::shared_ptr<SketchView>& canvas);

  std::vector<FilterObject> filtersToApply() override { return filters_; }
  void setFilter(unsigned row);
  void filterSelected(unsigned row) override;
  void update();
  static std::string stringForValue(double value, const std::string& key);

  void cancelTapped();
  void doneTapped();
  void toggleTapped();
  void filterTapped();
  void valueChanged(UIControl& sender);
  void updateControls();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void viewWillTransitionToSize(CGSize size) override;
  bool prefersStatusBarHidden() const override { return true; }

  unsigned imageFilter() const { return imageFilter_; }
  const std::vector<FilterObject>& filters() const { return filters_; }
  const std::vector<std::string>& attributes() const { return attributes_; }
  const std::vector<std::shared_ptr<UIButton>>& valueLabels() const { return valueLabels_; }
  const std::shared_ptr<FilteredImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<UIView>& controlsView() const { return controlsView_; }
  const std::shared_ptr<UIBarButtonItem>& toggleButton() const { return toggleButton_; }
  // The chooser: a bar item on a pad with system version 15 or later, else a button.
  const std::shared_ptr<UIBarButtonItem>& filterItem() const { return filterItem_; }
  const std::shared_ptr<UIButton>& filterButton() const { return filterButton_; }
  const std::shared_ptr<UIPopoverController>& popover() const { return popover_; }
  // The line shown for filters with a centre or point, when shown.
  const std::shared_ptr<UIButton>& centerHint() const { return centerHint_; }

 private:
  std::shared_ptr<LayerFilterViewController> self();
  void setupNavigation();
  void setChooserTitle(const std::string& title);
  void dropPopover(bool animated);
  void finishDone(const UIImageRef& result, const std::string& name);
  // Dismisses the editor, then releases the canvas and runs `then`.
  void close(std::function<void()> then = nullptr);
  // updateControls, per filter.
  CGFloat addFilterControls(const FilterObject& filter, CGFloat y, CGFloat* padding);
  CGFloat addSwitch(const std::string& key, const NSAny& attr, CGFloat y);
  CGFloat addSlider(const std::string& key, const NSAny& attr, const FilterObject& filter, CGFloat y, CGFloat* padding);
  std::shared_ptr<UIButton> textButton(const std::string& text);
  std::string parameterName(const std::string& key, const NSAny& attr) const;

  UIImageRef image_;
  std::weak_ptr<SketchView> sketchView_;
  bool pinned_ = false;
  std::shared_ptr<FilteredImageView> imageView_;
  std::shared_ptr<UIView> controlsView_;
  std::vector<FilterObject> filters_;
  std::vector<std::string> attributes_;
  std::vector<std::shared_ptr<UIButton>> valueLabels_;
  std::vector<std::shared_ptr<UIControl>> controls_;
  unsigned imageFilter_ = 1;
  std::shared_ptr<UIBarButtonItem> toggleButton_, filterItem_;
  std::shared_ptr<UIButton> filterButton_, centerHint_;
  std::shared_ptr<UIPopoverController> popover_;
  std::shared_ptr<UIViewController> presentedList_;
};
