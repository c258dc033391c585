// The filter editor: starting, the navigation bar, the filter list, the
// before/after switch, Cancel and Done.
#include "colorlayers/LayerFilterViewController.h"

#include "canvas/SketchView.h"
#include "colorlayers/LayerFilterRows.h"
#include "panels/ActivityView.h"
#include "panels/FieldView.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIPopoverPresentationController.h"

namespace {

bool filter_editor_is_pad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

}  // namespace

// The range is tested on the double before the cast, because converting a negative or oversized
// double to unsigned is undefined. A stored 33.7 becomes row 33; 34, -1 or a value that is not a
// number leaves the default row 1.
LayerFilterViewController::LayerFilterViewController() {
  const NSAny stored = NSUserDefaults::standardUserDefaults()->objectForKey("imageFilter");
  if (stored.isNumber() && stored.doubleValue() >= 0 && stored.doubleValue() < LayerFilterRows::kCount)
    imageFilter_ = unsigned(stored.doubleValue());
}

// imageView_ is still null if the view was never loaded. Passing nullptr gives back the canvas pin
// if close() has not already done so.
LayerFilterViewController::~LayerFilterViewController() {
  if (imageView_) imageView_->setDatasource({});
  setSketchView(nullptr);
}

// shared_from_this() needs an owning shared_ptr, so editors have to come from make(), and this
// can't be called from the constructor.
std::shared_ptr<LayerFilterViewController> LayerFilterViewController::self() {
  return std::static_pointer_cast<LayerFilterViewController>(shared_from_this());
}

// May be called before the view loads: the image is kept and viewDidLoad() hands it to the
// preview.
void LayerFilterViewController::setImage(const UIImageRef& image) {
  image_ = image;
  if (imageView_) imageView_->setInputImage(image);
}

// pinned_ records whether this editor holds a pin, so a second call with nullptr doesn't take one
// away twice. The canvas is held weakly; if it is already gone there is no count to lower. Setting
// the same canvas again takes the count from, say, 3 to 2 and back to 3.
void LayerFilterViewController::setSketchView(const std::shared_ptr<SketchView>& canvas) {
  auto old = sketchView_.lock();
  if (old && pinned_) old->setPinCount(old->pinCount() - 1);
  pinned_ = false;
  sketchView_ = canvas;
  if (canvas) {
    canvas->setPinCount(canvas->pinCount() + 1);
    pinned_ = true;
  }
}

void LayerFilterViewController::viewDidLoad() {
  setEdgesForExtendedLayout(15);  // all edges, under the bars
  imageView_ = FilteredImageView::make(view()->bounds());
  controlsView_ = std::make_shared<FieldView>(view()->bounds());
  view()->addSubview(imageView_);
  // Added after the preview so that the controls lie on top of it.
  view()->addSubview(controlsView_);
  // Has to run before setFilter() below, which writes the filter's name into the chooser created
  // here; without a chooser the title would be silently lost.
  setupNavigation();
  auto background = IMPanelHost::desktopBackground() ? IMPanelHost::desktopBackground()() : nullptr;
  if (!background) background = UIColor::colorWithWhite(0.2, 1);
  view()->setBackgroundColor(background);
  imageView_->setBackgroundColor(background);
  imageView_->setDatasource(self());
  imageView_->setInputImage(image_);
  setFilter(imageFilter_);
}

void LayerFilterViewController::setupNavigation() {
  // The bar items belong to this controller, so their handlers hold it weakly; a strong reference
  // would form a cycle and the editor would never be freed.
  std::weak_ptr<LayerFilterViewController> weak = self();
  auto act = [weak](void (LayerFilterViewController::*m)()) {
    return [weak, m](UIBarButtonItem&) {
      if (auto s = weak.lock()) ((*s).*m)();
    };
  };
  navigationItem().setLeftBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemCancel, act(&LayerFilterViewController::cancelTapped)));
  toggleButton_ = UIBarButtonItem::itemWithTitle("On", UIBarButtonItemStylePlain, act(&LayerFilterViewController::toggleTapped));
  auto done = UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemDone, act(&LayerFilterViewController::doneTapped));
  auto space = UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  space->setWidth(filter_editor_is_pad() ? 44 : 16);
  // Either filterItem_ or filterButton_ is created, never both. filterTapped() relies on this to
  // pick the popover's anchor, and setChooserTitle() updates whichever exists.
  if (filter_editor_is_pad() && UIDevice::currentDevice()->systemVersionValue() >= 15) {
    filterItem_ = UIBarButtonItem::itemWithTitle("Color Adjust", UIBarButtonItemStylePlain,
                                                 act(&LayerFilterViewController::filterTapped));
    // UIKit lays these out from the right edge inwards, so Done is outermost.
    navigationItem().setRightBarButtonItems({done, toggleButton_, space, filterItem_});
    return;
  }
  navigationItem().setRightBarButtonItems({done, space, toggleButton_});
  filterButton_ = UIButton::buttonWithType(UIButtonTypeSystem);
  filterButton_->setTitle("Color Adjust", UIControlStateNormal);
  filterButton_->addTarget(
      nullptr, [weak](UIControl&, const std::shared_ptr<UIEvent>&) { if (auto s = weak.lock()) s->filterTapped(); },
      UIControlEventTouchUpInside);
  navigationItem().setTitleView(filterButton_);
}

void LayerFilterViewController::setChooserTitle(const std::string& title) {
  if (filterItem_) filterItem_->setTitle(title);
  if (filterButton_) {
    filterButton_->setTitle(title, UIControlStateNormal);
    // A title view keeps its old size when its text changes, so a longer filter name would be cut
    // off without this.
    filterButton_->sizeToFit();
  }
}

void LayerFilterViewController::viewWillAppear(bool) { setNeedsStatusBarAppearanceUpdate(); }

// The frames are set first so that updateControls() works with the new bounds after a rotation or
// resize.
void LayerFilterViewController::viewDidLayoutSubviews() {
  imageView_->setFrame(view()->bounds());
  controlsView_->setFrame(view()->bounds());
  updateControls();
}

void LayerFilterViewController::viewWillTransitionToSize(CGSize) { imageView_->setNeedsLayout(); }

// Switches the editor to a row, with anything past the table falling back to row 1. The filter
// objects are created anew, so values set on the previous filter are not carried over. The choice
// is not saved here; doneTapped() does that.
void LayerFilterViewController::setFilter(unsigned row) {
  imageFilter_ = row < LayerFilterRows::kCount ? row : LayerFilterRows::kColorAdjustment;
  setChooserTitle("\u25BC " + LayerFilterRows::displayName(imageFilter_));
  filters_ = LayerFilterRows::filters(imageFilter_);
  for (FilterObject& f : filters_) f.setDefaults();
  // Kaleidoscope gets its own starting values. They must follow setDefaults(), which would
  // otherwise overwrite them.
  if (imageFilter_ == 17 && !filters_.empty()) {
    filters_[0].setValue(NSAny(700.0), "inputSize");
    filters_[0].setValue(NSAny(1.0), "inputDecay");
  }
  updateControls();
  update();
}

void LayerFilterViewController::update() {
  if (imageView_) imageView_->reloadData();
}

// Called by the list when a filter is picked. The list is then closed the way filterTapped()
// opened it: as a popover on a pad, as a presented controller elsewhere.
void LayerFilterViewController::filterSelected(unsigned row) {
  setFilter(row);
  if (filter_editor_is_pad()) {
    dropPopover(true);
  } else if (presentedList_) {
    presentedList_->dismissViewControllerAnimated(true);
    presentedList_.reset();
  }
}

void LayerFilterViewController::filterTapped() {
  auto list = FilterTableViewController::make();
  list->setDelegate(self());
  list->setSelected(imageFilter_);  // the list marks and scrolls to the current filter
  if (!filter_editor_is_pad()) {
    list->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
    presentedList_ = list;
    presentViewController(list, true);
    return;
  }
  // On a pad, a second tap on the chooser closes the open popover instead of opening another.
  if (popover_ && popover_->isPopoverVisible()) return dropPopover(false);
  // Kept in a member because a UIPopoverController must stay alive while it is on screen; for the
  // same reason dropPopover() dismisses it before letting go.
  popover_ = std::make_shared<UIPopoverController>(list);
  popover_->setPopoverContentSize(CGSizeMake(280, 396));
  IMStyle::stylePopover(*popover_);
  if (filterButton_)
    popover_->presentPopoverFromRect(filterButton_->bounds(), filterButton_, UIPopoverArrowDirectionAny, true);
  else
    popover_->presentPopoverFromBarButtonItem(filterItem_, UIPopoverArrowDirectionAny, true);
}

void LayerFilterViewController::dropPopover(bool animated) {
  if (popover_ && popover_->isPopoverVisible()) popover_->dismissPopoverAnimated(animated);
  popover_.reset();
}

// "Off" means that the preview shows the unfiltered image. doneTapped() reads the same flag, so
// this switch also decides whether Done changes the layer.
void LayerFilterViewController::toggleTapped() {
  imageView_->setPassThru(!imageView_->passThru());
  toggleButton_->setTitle(imageView_->passThru() ? "Off" : "On");
}

// Leaves both the canvas and the saved "imageFilter" untouched.
void LayerFilterViewController::cancelTapped() {
  imageView_->cancel();
  imageView_->shutdown();
  dropPopover(false);
  setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
  close();
}

void LayerFilterViewController::close(std::function<void()> then) {
  // The completion holds the editor strongly, so it lives until the dismissal has finished and the
  // canvas pin is released.
  auto me = self();
  auto finish = [me, then] {
    me->imageView_->setDatasource({});
    me->setSketchView(nullptr);
    // Runs last, when the editor is off screen, so that finishDone() can show its alert without
    // the dismissal taking it down.
    if (then) then();
  };
  auto nav = navigationController();
  // Inside a navigation controller it is the container that was presented, so that is what has to
  // be dismissed. If nothing was presented, the cleanup runs at once.
  UIViewController* presented = nav ? static_cast<UIViewController*>(nav.get()) : this;
  if (presented->presentingViewController()) {
    presented->dismissViewControllerAnimated(true, finish);
  } else {
    finish();
  }
}

void LayerFilterViewController::doneTapped() {
  setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
  dropPopover(false);
  // Saved as a double, the form the constructor reads back, and before the pass-through test, so
  // the row is remembered even when the layer is left alone.
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(double(imageFilter_)), "imageFilter");
  if (imageView_->passThru()) {
    close();
    imageView_->shutdown();
    return;
  }
  imageView_->cancel();
  const std::string name = LayerFilterRows::displayName(imageFilter_);
  ActivityView::showActivityForView(view(), IMDeck::localizedString("Filtering..."), false);
  auto me = self();
  // Rendering the full-size image would block the main thread, so it runs on a global queue, and
  // the result hops back to the main queue because finishDone() touches views and the canvas. Both
  // blocks hold the editor, which keeps it and its pin in place until then.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, name] {
    const UIImageRef result = me->imageView_->getFinalImage();
    dispatch_async(dispatch_get_main_queue(), [me, result, name] { me->finishDone(result, name); });
  });
  imageView_->shutdown();
}

// An empty result (out of memory) never reaches the canvas: the layer
// stays as it was and the person is told.
void LayerFilterViewController::finishDone(const UIImageRef& result, const std::string& name) {
  ActivityView::removeViewAnimated(true);
  auto canvas = sketchView();
  if (!result) {
    return close([] {
      IMAlertController::alertWithTitle(IMDeck::localizedString("Filter failed"),
                                        IMDeck::localizedString("There was not enough memory to filter the layer."));
    });
  }
  // Comes before close(), which releases the pin. If the canvas has gone away in the meantime, the
  // result is dropped.
  if (canvas) canvas->filterLayer(canvas->activeLayer(), result->CGImage(), name);
  close();
}
