// The live drawing screen's toolbar and its two panels: the stroke panel
// (only its mirror choice acts on the session) and the colour panel.
#include "colorlayers/ColorPanelViewController.h"
#include "live/SkDocument.h"
#include "live/SkDocumentViewController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMPopoverController.h"
#include "panels/IMStyle.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "sk/sk_client.h"
#include "sk/sk_value.h"
#include "util/image.h"

namespace {

// Builds the navigation bar's items and handles their taps. Buttons reach the screen through a
// weak pointer and a member function, so the bar never keeps a popped screen alive. Undo and redo
// go to the document, while mirror and colour choices go to the local engine client, looked up
// anew at each change. The stroke panel is tracked in popover_ and popoverKind_, which are set and
// cleared together; the colour panel is an ordinary presented controller and is closed through the
// presentation itself.
bool on_pad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

// Turns the engine's mirror mode into the name the stroke panel uses; the panel's change block
// maps the names back. An unknown mode reads as "none".
std::string mirror_name(int32_t mode) {
  switch (mode) {
    case 1: return "horz";
    case 2: return "vert";
    case 3: return "both";
    default: return "none";
  }
}

}  // namespace

void SkDocumentViewController::buildToolbar() {
  if (auto nav = navigationController()) IMStyle::styleNavigationBar(*nav->navigationBar());
  std::weak_ptr<SkDocumentViewController> weak = self();
  using Action = void (SkDocumentViewController::*)();
  // Makes a bar item whose tap calls the given member function, or does nothing once the screen
  // has gone.
  auto item = [weak](const char* image, Action action) {
    return UIBarButtonItem::itemWithImage(UIImage::imageNamed(image), UIBarButtonItemStylePlain,
                                          [weak, action](UIBarButtonItem&) {
                                            if (auto screen = weak.lock()) (screen.get()->*action)();
                                          });
  };
  const bool pad = on_pad();
  std::vector<std::shared_ptr<UIBarButtonItem>> left = {
      item("icons_menu_back", &SkDocumentViewController::handleNavigateBack),
      item("icons_menu_layers.png", &SkDocumentViewController::handleLayersTapped)};
  if (pad) {
    left.push_back(item("icons_menu_undo", &SkDocumentViewController::handleUndoTapped));
    left.push_back(item("icons_menu_redo", &SkDocumentViewController::handleRedoTapped));
  }
  navigationItem().setLeftBarButtonItems(left);

  auto title = std::make_shared<UIView>(CGRectMake(0, 0, pad ? 264 : 176, 44));
  CGFloat x = 0;
  // Captures by reference because each call places its button at x and then moves x on by 44. That
  // is sound only while buildToolbar runs; the tap block it stores copies what it needs instead.
  auto button = [&](const char* image, Action action) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(x, 0, 44, 44));
    b->setImage(image_tinted_with_color(UIImage::imageNamed(image), IMStyle::color(kIMStyleNavbarTint)),
                UIControlStateNormal);
    b->setShowsTouchWhenHighlighted(true);
    b->addTarget(
        sharedController(), [weak, action](UIControl&, const std::shared_ptr<UIEvent>&) {
          if (auto screen = weak.lock()) (screen.get()->*action)();
        },
        UIControlEventTouchUpInside);
    title->addSubview(b);
    x += 44;
    return b;
  };
  button("icons_menu_brush", &SkDocumentViewController::handleToolsTapped);
  button("icons_menu_settings", &SkDocumentViewController::handleSettingsTapped);
  // Leaves a gap of half a button. After two buttons x is 88, so the preview's slot starts at 110,
  // the preview itself at 115 and the stroke button at 154.
  x += 22;
  colorPreview_ = std::make_shared<ColorPreview>(CGRectMake(x + 5, 5, 33, 33));
  // A starting colour, replaced by the client's own when the document opens.
  colorPreview_->setColor(UIColor::colorWithRed(0, 0, 1, 1));
  colorPreview_->setDelegate(self());
  title->addSubview(colorPreview_);
  x += 44;
  // Kept in a field because the stroke popover is anchored to this button.
  toolbarButtonStroke_ = button("shape_freehand", &SkDocumentViewController::handleStrokeTapped);
  navigationItem().setTitleView(title);

  std::vector<std::shared_ptr<UIBarButtonItem>> right = {
      item("icons_menu_burger", &SkDocumentViewController::handleMenuTapped)};
  if (pad) right.push_back(item("icons_menu_stylus", &SkDocumentViewController::handleStylusTapped));
  navigationItem().setRightBarButtonItems(right);
}

void SkDocumentViewController::handleNavigateBack() {
  im_log("navigate back!");
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void SkDocumentViewController::handleUndoTapped() {
  // The toolbar is built before the document is made, hence the test.
  if (document_) document_->undo();
}

void SkDocumentViewController::handleRedoTapped() {
  if (document_) document_->redo();
}

void SkDocumentViewController::handleToolsTapped() { im_log("open tool panel"); }

void SkDocumentViewController::handleMenuTapped() { im_log("open menu!"); }

void SkDocumentViewController::handleStrokeTapped() {
  // A second tap on the button closes the panel. Both fields are cleared here so that the tap
  // after that opens a new one.
  if (popover_ && popoverKind_ == "stroke") {
    popover_->dismissPopoverAnimated(true);
    popoverKind_.reset();
    popover_.reset();
    return;
  }
  auto me = localClient();
  if (!me) return;
  // The panel starts from this scope. Only the mirror entry comes from the client; shape and blend
  // are fixed values.
  NSAny scope = NSAny::dictionary(
      {{"shape", NSAny::string("freehand")}, {"blend", NSAny::string("over")}, {"mirror", mirror_name(sk_client_get_mirror(me))}});
  auto page = IMDeckController::initWithLayout("PanelStroke.json", scope, 0);
  // Called for its effect: asking for the view loads it, before the deck is fetched, digested and
  // measured for the popover's size.
  page->view();
  auto deck = page->deck();
  deck->digest();
  page->setPreferredContentSize(deck->desiredSize());
  std::weak_ptr<SkDocumentViewController> weak = self();
  // The deck stores the block below, so a strong pointer to the deck inside it would form a cycle
  // and neither would be freed.
  std::weak_ptr<IMDeck> weakDeck = deck;
  deck->setChangeBlock([weak, weakDeck](const std::string& key) {
    auto screen = weak.lock();
    auto changed = weakDeck.lock();
    // Changes to other keys are ignored, as are changes that arrive after the screen, the deck or
    // the client has gone.
    if (key != "mirror" || !screen || !changed || !screen->localClient()) return;
    const NSAny value = changed->scope().objectForKey("mirror");
    const std::string name = value.isString() ? value.string() : "";
    const float W = static_cast<float>(screen->document_->width()), H = static_cast<float>(screen->document_->height());
    sk_client_s* client = screen->localClient();
    // The canvas size is passed along with the mode: on a 2048 x 1536 canvas "both" sends 3, 2048,
    // 1536 and "vert" sends 2, 1536, 0. Any other name turns mirroring off with zeros.
    if (name == "horz") sk_client_set_mirror(client, 1, W, 0);
    else if (name == "vert") sk_client_set_mirror(client, 2, H, 0);
    else if (name == "both") sk_client_set_mirror(client, 3, W, H);
    else sk_client_set_mirror(client, 0, 0, 0);
  });
  popoverKind_ = "stroke";
  popover_ = std::make_shared<IMPopoverController>(page);
  popover_->setDelegate(self());
  // Taps on the navigation bar pass through while the panel is up, which lets the stroke button
  // receive the tap that closes it.
  if (auto nav = navigationController()) popover_->setPassthroughViews({nav->navigationBar()});
  popover_->presentPopoverFromRect(toolbarButtonStroke_->bounds(), toolbarButtonStroke_, 15, true);
}

// Handles a dismissal made by the popover itself. Without the reset, the next tap on the stroke
// button would try to close a panel that is no longer shown instead of opening one.
void SkDocumentViewController::popoverControllerDidDismissPopover(UIPopoverController&) {
  popoverKind_.reset();
  popover_.reset();
}

void SkDocumentViewController::setPreviewColor(const std::shared_ptr<UIColor>& color) {
  if (colorPreview_) colorPreview_->setColor(color);
}

void SkDocumentViewController::colorPreviewWasTapped(const std::shared_ptr<ColorPreview>& preview) {
  auto panel = ColorPanelViewController::make();
  panel->setTitle(NSLocalizedString("Color Wheel", ""));
  panel->setColor(colorPreview_->color());
  std::weak_ptr<SkDocumentViewController> weak = self();
  // Runs on each colour change: the preview is updated even without a client, then the engine gets
  // red, green and blue. Opacity is set separately, in notifOpacityChanged.
  panel->setColorChangeBlock([weak](std::shared_ptr<UIColor> color) {
    auto screen = weak.lock();
    if (!screen) return;
    screen->setPreviewColor(color);
    CGFloat r = 0, g = 0, b = 0, a = 0;
    color->getRed(&r, &g, &b, &a);
    if (auto me = screen->localClient()) {
      const sk_color_t c = sk_color_make(float(r), float(g), float(b), float(a));
      sk_client_set_color(me, c.r, c.g, c.b);
    }
  });
  std::weak_ptr<ColorPanelViewController> weakPanel = panel;
  panel->setColorSampleBlock([weak] {
    if (auto screen = weak.lock()) screen->dismissColorPanelAction();
  });
  // The navigation controller gives the panel a bar for its title and the Done button.
  auto nav = UINavigationController::make(panel);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  panel->navigationItem().setRightBarButtonItem(
      UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemDone, [weak](UIBarButtonItem&) {
        if (auto screen = weak.lock()) screen->dismissColorPanelAction();
      }));
  // The style is set before the popover's presentation controller is requested below, since that
  // object exists only for popover presentation.
  nav->setModalPresentationStyle(UIModalPresentationPopover);
  // Falls back to the toolbar's own preview when the caller passes none, since a popover needs a
  // source to point at.
  const std::shared_ptr<UIView> anchor = preview ? std::static_pointer_cast<UIView>(preview) : colorPreview_;
  if (auto popover = nav->popoverPresentationController()) {
    popover->setSourceView(anchor);
    // Negative insets enlarge the rectangle by 5 points on each side, so a 33 x 33 preview gives a
    // 43 x 43 source and the popover stands a little clear of it.
    popover->setSourceRect(CGRectInset(anchor->bounds(), -5, -5));
  }
  presentViewController(nav, true);
}

void SkDocumentViewController::dismissColorPanelAction() {
  // Both Done and picking a sample end here. The test matters because UIKit passes a dismissal on
  // to the presenting controller when nothing is presented, which could close the screen's own
  // container.
  if (presentedViewController()) dismissViewControllerAnimated(true);
}
