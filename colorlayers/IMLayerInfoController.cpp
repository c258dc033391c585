// The info page works on the canvas's active layer (the panel activates a
// layer before showing its page) and on its own scope copy; leaving the
// page reconciles what the cards wrote with the layer and tells the cells.
#include "colorlayers/IMLayerInfoController.h"

#include "canvas/SketchView.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScrollView.h"
#include "raster/IMLayer.h"
#include "colorlayers/IMLayerCell.h"

// Remembers the tag the layer has now as the starting point for commitOnLeaving, with an empty
// string for no tag. Called before the view is loaded, the updateDeck here returns at once because
// there is no deck yet.
void IMLayerInfoController::setSketchLayer(const std::shared_ptr<IMLayer>& layer) {
  layer_ = layer;
  openedColor_ = layer ? layer->color().value_or("") : "";
  updateDeck();
}

void IMLayerInfoController::loadView() {
  UIViewController::loadView();
  // The buttons and the deck belong to the page, so a strong pointer in their blocks would form a
  // cycle and the page would never be freed.
  std::weak_ptr<IMLayerInfoController> weak = std::static_pointer_cast<IMLayerInfoController>(shared_from_this());
  auto item = [weak](const char* image, void (IMLayerInfoController::*action)()) {
    return UIBarButtonItem::itemWithImage(UIImage::imageNamed(image), UIBarButtonItemStylePlain, [weak, action](UIBarButtonItem&) {
      if (auto self = weak.lock()) ((*self).*action)();
    });
  };
  // A page presented on anything but a pad gets its own two buttons: close dismisses the whole
  // presentation, back pops only this page.
  if (presentingViewController() && UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad)
    navigationItem().setLeftBarButtonItems({item("icons_layer_close", &IMLayerInfoController::close),
                                            item("icons_menu_back_c.png", &IMLayerInfoController::back)});
  navigationItem().setBackBarButtonItem(UIBarButtonItem::itemWithTitle("", UIBarButtonItemStylePlain, nullptr));
  navigationItem().setRightBarButtonItem(item("icons_layer_edit.png", &IMLayerInfoController::onTitleEdit));
  scrollView_ = UIScrollView::make(view()->bounds());
  scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(scrollView_);
  auto layer = sketchLayer();
  // The layout is chosen once, here, so setMini has to be called before the view loads. Without a
  // layer the deck starts on an empty dictionary.
  deck_ = IMDeck::initWithLayout(mini_ ? "LayerInfoMini.json" : "LayerInfo.json",
                                 layer ? layer->toJSON().mutableCopy() : NSAny::dictionary(), scrollView_);
  deck_->setChangeBlock([weak](const std::string& key) {
    if (auto self = weak.lock()) self->valueChanged(key);
  });
  deck_->setGenericActionBlock([weak](const std::string& action) {
    auto self = weak.lock();
    if (!self) return;
    // The delegate carries out the command first and the deck is refreshed after it, since the
    // command may have changed the layer. If it removed the layer, the weak pointer is empty and
    // updateDeck leaves the cards alone.
    if (auto d = self->delegate()) d->layerInfo(*self, action);
    self->updateDeck();
  });
  updateDeck();
  view()->setBackgroundColor(UIColor::clearColor());
}

// Opacity and blend mode go straight to the canvas's active layer, while a colour tag is written
// only to the layer object and waits for commitOnLeaving. The update block runs for every key,
// also when nothing was applied.
void IMLayerInfoController::valueChanged(const std::string& key) {
  auto sketch = this->sketch();
  auto layer = sketchLayer();
  if (sketch && deck_) {
    const NSAny& scope = deck_->scope();
    if (key == "opacity") {
      // The card works in percent and the canvas in fractions: 50 becomes 0.5.
      sketch->setOpacity(scope["opacity"].floatValue() / 100.0f, sketch->activeLayer());
    } else if (key == "blendMode") {
      sketch->setBlendMode(int32_t(scope["blendMode"].integerValue()), sketch->activeLayer());
    } else if (key == "color" && layer) {
      std::string tag = scope["color"].stringValue();
      if (tag != layer->color().value_or("")) layer->setColor(tag.empty() ? std::nullopt : std::optional(tag));
    }
  }
  if (updateBlock_) updateBlock_();
}

void IMLayerInfoController::updateDeck() {
  auto layer = sketchLayer();
  if (!deck_ || !layer) return;
  if (auto sketch = this->sketch())
    layer->setThumbnail(sketch->thumbnailForLayer(uint32_t(layer->tempIndex()), sketch->defaultThumbnailSize()));
  // The cards edit a copy, so their changes reach the layer only through valueChanged, renameTo or
  // commitOnLeaving.
  NSAny scope = layer->toJSON().mutableCopy();
  // Marks the bottom layer, index 0, with 1 for the cards.
  scope.setObject(layer->tempIndex() == 0 ? 1 : 0, "baseLayer");
  setTitle(scope["name"].stringValue());
  deck_->setScope(scope);
  deck_->updateLayout();
}

void IMLayerInfoController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  updateDeck();
}

void IMLayerInfoController::back() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void IMLayerInfoController::close() {
  if (auto presenter = presentingViewController()) presenter->dismissViewControllerAnimated(true);
}

void IMLayerInfoController::onTitleEdit() {
  if (!deck_) return;
  std::weak_ptr<IMLayerInfoController> weak = std::static_pointer_cast<IMLayerInfoController>(shared_from_this());
  IMAlertController::promptForTextWithTitle(NSLocalizedString("Rename", ""), "", deck_->scope()["name"].stringValue(),
                                            sharedController(), [weak](const std::string& text) {
                                              if (auto self = weak.lock()) self->renameTo(text);
                                            });
}

// The new name reaches the canvas and the title at once, unlike a colour tag, which waits until
// the page is left.
void IMLayerInfoController::renameTo(const std::string& name) {
  auto layer = sketchLayer();
  auto sketch = this->sketch();
  if (!deck_ || !layer || !sketch) return;
  NSAny scope = deck_->scope();
  scope.setObject(name, "name");
  sketch->setName(name, uint32_t(layer->tempIndex()));
  setTitle(name);
  // The dirty mark makes viewWillDisappear run commitOnLeaving, which sends the change
  // notification even when blend mode and tag are unchanged.
  deck_->setScopeDirty(true);
  deck_->digest();
}

// Runs for every way off the page, be it back, close or another page pushed on top. An untouched
// deck records and announces nothing.
void IMLayerInfoController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (deck_ && deck_->scopeDirty()) commitOnLeaving();
}

void IMLayerInfoController::commitOnLeaving() {
  auto layer = sketchLayer();
  auto sketch = this->sketch();
  if (!layer || !sketch) return;
  const NSAny& scope = deck_->scope();
  const auto index = uint32_t(layer->tempIndex());
  NSAny blend = scope["blendMode"];
  // A missing blend mode in the scope is skipped, as reading it as a number would set a mode
  // nobody chose; one that already matches the layer causes no further step.
  if (!blend.isNilOrNull() && int32_t(blend.integerValue()) != layer->blendMode())
    sketch->setBlendMode(int32_t(blend.integerValue()), index);
  // The cards already wrote the tag into the layer; the step is recorded
  // against the tag it had when the page opened, so undo brings that back.
  std::string tag = scope["color"].stringValue();
  if (tag != openedColor_) {
    layer->setColor(openedColor_.empty() ? std::nullopt : std::optional(openedColor_));
    sketch->setColor(tag, index);
    // The committed tag becomes the new starting point, so leaving the page a second time without
    // a change does not record the step again.
    openedColor_ = tag;
  }
  // Cleared before the notification goes out, so the page counts as settled by the time observers
  // react to it.
  deck_->setScopeDirty(false);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMLayerInfoChangeNotification, NSAny::object(layer));
}
