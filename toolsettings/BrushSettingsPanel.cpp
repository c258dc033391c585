/*
 * Picks the panel class that fits a settings object and runs the two faces a panel can show,
 * presets and settings. The bar button's block calls switchToEdit, which flips editing_, measures
 * the free area with faceRect and cross-dissolves to the state that showFace sets. Both faces stay
 * in the view once added and are shown or hidden by alpha. setSettingsView can swap the settings
 * view in place. The appearance callbacks fit the presets view in full-screen navigation and
 * restore the view's first size on a pad. One panel can also be kept as the shared instance.
 */
#include "toolsettings/BrushSettingsPanel.h"

#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIView.h"
#include "toolsettings/BrushAirbrushSettingsPanel.h"
#include "toolsettings/BrushBlurSettingsPanel.h"
#include "toolsettings/BrushFillSettingsPanel.h"
#include "toolsettings/BrushPenSettingsPanel.h"
#include "toolsettings/BrushPixelsSettingsPanel.h"
#include "toolsettings/BrushSelectSettingsPanel.h"
#include "toolsettings/IMParams.h"
#include "toolsettings/SmoothingSettingsPanel.h"

namespace {

// Returns a reference so that the setter can assign through it. The static pointer owns the panel,
// which stays alive at least until another one, or null, is set.
std::shared_ptr<BrushSettingsPanel>& currentPanel() {
  static std::shared_ptr<BrushSettingsPanel> current;
  return current;
}

}  // namespace

BrushSettingsPanel::BrushSettingsPanel(std::shared_ptr<BrushSettingsBase> settings) : settings_(std::move(settings)) {}

BrushSettingsPanel::~BrushSettingsPanel() = default;

std::shared_ptr<BrushSettingsPanel> BrushSettingsPanel::initWithSettings(std::shared_ptr<BrushSettingsBase> settings) {
  // The casts are tried in order and the first match wins, so a settings class derived from
  // another one listed here must be tested before its base. Each successful cast shares ownership
  // with the caller's object.
  if (auto pen = std::dynamic_pointer_cast<BrushPenSettings>(settings)) return BrushPenSettingsPanel::create(std::move(pen));
  if (auto stamp = std::dynamic_pointer_cast<BrushAirbrushSettings>(settings))
    return BrushAirbrushSettingsPanel::create(std::move(stamp));
  if (auto select = std::dynamic_pointer_cast<BrushSelectSettings>(settings))
    return make<BrushSelectSettingsPanel>(std::move(select));
  if (auto smoothing = std::dynamic_pointer_cast<SmoothingSettingsBase>(settings))
    return make<SmoothingSettingsPanel>(std::move(smoothing));
  if (auto fill = std::dynamic_pointer_cast<BrushFillSettings>(settings)) return make<BrushFillSettingsPanel>(std::move(fill));
  if (auto blur = std::dynamic_pointer_cast<BrushBlurSettings>(settings)) return make<BrushBlurSettingsPanel>(std::move(blur));
  if (auto pixels = std::dynamic_pointer_cast<BrushPixelsSettings>(settings))
    return make<BrushPixelsSettingsPanel>(std::move(pixels));
  // Settings of any other type get the plain panel. A null pointer also ends up here, since every
  // cast of it gives null.
  return make<BrushSettingsPanel>(std::move(settings));
}

std::shared_ptr<BrushSettingsPanel> BrushSettingsPanel::sharedInstance() { return currentPanel(); }

void BrushSettingsPanel::setSharedInstance(std::shared_ptr<BrushSettingsPanel> panel) {
  currentPanel() = std::move(panel);
}

bool BrushSettingsPanel::inFullScreenNavigation() const {
  auto navigation = navigationController();
  // False without a navigation controller, so a panel shown on its own is laid out without the
  // bottom inset.
  return navigation && navigation->modalPresentationStyle() == UIModalPresentationFullScreen;
}

CGRect BrushSettingsPanel::faceRect() {
  const CGRect frame = view()->frame();
  auto preview = previewView();
  // The face starts below the preview, or at the top without one. In a view 600 high with a 100
  // point preview the face is 500 high; in full-screen navigation a bottom inset of 34 reduces it
  // to 466.
  const CGFloat top = preview ? preview->frame().size.height : 0;
  CGFloat height = frame.size.height - top;
  if (inFullScreenNavigation()) height -= view()->safeAreaInsets().bottom;
  return CGRectMake(frame.origin.x, top, frame.size.width, height);
}

std::shared_ptr<UIBarButtonItem> BrushSettingsPanel::faceButton(const char* image) {
  // The button's block must not own the panel, as the panel's navigation item may hold the button.
  // Edit and back buttons differ only in their image, because switchToEdit toggles.
  std::weak_ptr<UIViewController> weak = sharedController();
  return UIBarButtonItem::itemWithImage(UIImage::imageNamed(image), UIBarButtonItemStylePlain,
                                        [weak](UIBarButtonItem&) {
                                          if (auto self = std::static_pointer_cast<BrushSettingsPanel>(weak.lock()))
                                            self->switchToEdit();
                                        });
}

std::shared_ptr<UIBarButtonItem> BrushSettingsPanel::buttonForEdit() { return faceButton(kEditImage); }

std::shared_ptr<UIBarButtonItem> BrushSettingsPanel::buttonForBack() { return faceButton(kBackImage); }

// 1. Toggle the face and take its rectangle.
// 2. Entering the edit face, a parameter panel builds its controls (once)
//    and takes the rectangle.
// 3. A 0.2 s cross-dissolve of the panel's view shows the new face.
void BrushSettingsPanel::switchToEdit() {
  editing_ = !editing_;
  const CGRect rect = faceRect();
  if (editing_) {
    // Only a parameter panel is given the rectangle on every entry. Other settings views get it in
    // showFace, when they are added.
    if (auto params = std::dynamic_pointer_cast<IMParams>(settingsView())) {
      params->createControls();
      params->setFrame(rect);
    }
  }
  // A count rather than a flag, because a second switch can start before the first has finished;
  // each completion takes off its own one.
  ++switching_;
  std::weak_ptr<UIViewController> weak = sharedController();
  // The blocks work on copies of the state and rectangle, so a later toggle does not alter this
  // transition.
  const bool editing = editing_;
  UIView::transitionWithView(
      view(), kSwitchDuration, UIViewAnimationOptionTransitionCrossDissolve,
      [this, editing, rect] { showFace(editing, rect); },
      [weak](bool) {
        // The completion runs after the animation, when the panel may already be gone.
        if (auto self = std::static_pointer_cast<BrushSettingsPanel>(weak.lock())) --self->switching_;
      });
}

// The edit face: the settings view (added the first time) over the hidden
// presets view, its title, and the back image on the left button; the
// preset face the other way round.
void BrushSettingsPanel::showFace(bool editing, CGRect rect) {
  auto presets = presetsView();
  auto settings = settingsView();
  if (editing) {
    // True the first time, and again if the settings view now sits under some other view.
    // Otherwise its frame is left as it is.
    if (settings && settings->superview() != view()) {
      view()->addSubview(settings);
      settings->setFrame(rect);
    }
    // Hiding by alpha keeps the view and its state in place, and UIKit sends no touches to a fully
    // transparent view.
    if (presets) presets->setAlpha(0);
    if (settings) settings->setAlpha(1);
    navigationItem().setTitle(settingsViewTitle_);
    setLeftButtonImage(kBackImage);
  } else {
    if (settings) settings->setAlpha(0);
    if (presets) presets->setAlpha(1);
    navigationItem().setTitle(presetsViewTitle_);
    setLeftButtonImage(kEditImage);
  }
}

void BrushSettingsPanel::setLeftButtonImage(const char* image) {
  auto item = navigationItem().leftBarButtonItem();
  // A panel shown without a left button has no image to change.
  if (!item) return;
  item->setImage(UIImage::imageNamed(image));
  // Setting the item again makes the bar showing it take the new image.
  navigationItem().setLeftBarButtonItems(navigationItem().leftBarButtonItems());
}

void BrushSettingsPanel::setSettingsView(const std::shared_ptr<UIView>& view) {
  // Setting the same view again changes nothing on screen. A different one takes over the old
  // view's parent and frame, and null just removes the old one.
  if (auto old = settingsView(); old && view != old) {
    const CGRect frame = old->frame();
    // Must be read before the removal, which clears the old view's parent.
    auto superview = old->superview();
    old->removeFromSuperview();
    if (view) {
      if (superview) superview->addSubview(view);
      view->setFrame(frame);
    }
  }
  settingsView_ = view;
}

void BrushSettingsPanel::viewDidLoad() {
  if (opacityTextLabel_) opacityTextLabel_->setTitle(NSLocalizedString("Opacity", ""), UIControlStateNormal);
  if (sizeTextLabel_) sizeTextLabel_->setTitle(NSLocalizedString("Size", ""), UIControlStateNormal);
}

void BrushSettingsPanel::viewWillAppear(bool) {
  if (!inFullScreenNavigation()) return;
  // The safe area counts only in full-screen navigation, and it can differ from one showing to the
  // next, so the frame is worked out each time.
  if (auto presets = presetsView()) presets->setFrame(faceRect());
}

void BrushSettingsPanel::viewDidAppear(bool) {
  // Zero by zero means not yet recorded, so only the first real size is kept and later resizing
  // does not replace it.
  if (initialSize_.width == 0 && initialSize_.height == 0) initialSize_ = view()->bounds().size;
}

// A popover on a pad may have resized the view; the next showing starts
// from the natural size again.
void BrushSettingsPanel::viewDidDisappear(bool) {
  // No size has been recorded yet, so there is nothing to restore.
  if (initialSize_.width == 0 && initialSize_.height == 0) return;
  if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad) return;
  view()->setBounds(CGRectMake(0, 0, initialSize_.width, initialSize_.height));
}
