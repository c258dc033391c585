// The size and opacity bar: parts, layout, opening and closing, and the
// two-way link between its sliders and the current brush's settings.
#include "panels/SizeFloater.h"

#include "brushes/Brush.h"
#include "brushes/settings/BrushSettingsBase.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "panels/IMSuperSlider.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"

namespace {

constexpr CGFloat kRow = SizeFloater::kRowHeight, kHalfRow = kRow / 2;
constexpr CGFloat kHandleClosedAlpha = 0.25, kHandleOpenAlpha = 0.75, kIconAlpha = 0.75;

// Turns the handle's image upside down while the bar is closed; open uses the identity.
const CGAffineTransform kFlipped = CGAffineTransformMakeScale(1, -1);

// The brush's own settings, else the newest settings object made.
std::shared_ptr<BrushSettingsBase> current_settings() {
  auto brush = Brush::sharedInstance();
  if (auto settings = brush ? brush->getSettings() : nullptr) return settings;
  return BrushSettingsBase::sharedInstance();
}

// Without a colour the image comes back untinted; a missing image gives null.
std::shared_ptr<UIImage> tinted(const std::string& name, const std::shared_ptr<UIColor>& color) {
  auto image = UIImage::imageNamed(name);
  return image && color ? image->imageWithTintColor(color) : image;
}

// The host may not have set a colour function, hence the test before the call; null then means "no
// tint".
std::shared_ptr<UIColor> widget_color() {
  const auto& widget = IMPanelHost::desktopWidgetColor();
  return widget ? widget() : nullptr;
}

CGFloat safe_bottom() {
  auto app = UIApplication::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  return window ? window->safeAreaInsets().bottom : 0;
}

// Sliders start hidden: open() reveals them, and close() hides them again once its animation has
// ended.
std::shared_ptr<IMSuperSlider> make_slider(bool percentage) {
  auto slider = IMSuperSlider::make();
  slider->setShowHoverView(true);
  slider->setShowHoverAsPercentage(percentage);
  slider->setHidden(true);
  return slider;
}

}  // namespace

std::shared_ptr<SizeFloater> SizeFloater::make() {
  auto floater = std::make_shared<SizeFloater>();
  // wire() and observe() take weak pointers to the floater, so they can run only once a shared
  // pointer owns it, not in the constructor.
  floater->wire();
  floater->observe();
  floater->onBrushChanged();
  floater->resize();
  // boolForKey gives false both for a missing key and for a stored false. The nil test tells them
  // apart, so the bar opens on first use and stays closed only if it was closed before.
  const NSAny stored = NSUserDefaults::standardUserDefaults()->objectForKey(kSizeFloaterExpandedKey);
  if (stored.isNil() || NSUserDefaults::standardUserDefaults()->boolForKey(kSizeFloaterExpandedKey)) floater->toggle();
  return floater;
}

SizeFloater::SizeFloater()
    : UIView(CGRectMake(0, 0, 320, floaterHeight())),
      backgroundView_(UIToolbar::make(CGRectZero)),
      expander_(UIImageView::make()),
      sizeSlider_(make_slider(false)),
      opacitySlider_(make_slider(true)) {
  IMStyle::styleToolbar(*backgroundView_);
  backgroundView_->setHidden(true);
  expandImageDesktop_ = tinted("icon_collapse", widget_color());
  expandImageToolbar_ = tinted("icon_collapse", IMStyle::color(kIMStyleNavbarTint));
  expander_->setImage(expandImageDesktop_);
  expander_->sizeToFit();
  expander_->setTransform(kFlipped);
  expander_->setAlpha(kHandleClosedAlpha);
  // These size limits are only a start: onBrushChanged replaces them with the brush's own range as
  // soon as settings exist. The opacity range stays 0 to 1.
  sizeSlider_->setExponent(kSizeExponent);
  sizeSlider_->setMinimumValue(kSizeMinimum);
  sizeSlider_->setMaximumValue(kSizeMaximum);
  opacitySlider_->setMinimumValue(0);
  opacitySlider_->setMaximumValue(1);
}

SizeFloater::~SizeFloater() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// Subviews and the sliders' actions need the floater shared first.
void SizeFloater::wire() {
  addSubview(backgroundView_);
  addSubview(expander_);
  addSubview(sizeSlider_);
  addSubview(opacitySlider_);
  // The floater owns the sliders and they own these closures, so a strong pointer here would form
  // a cycle and keep the floater alive.
  std::weak_ptr<SizeFloater> weak = self();
  sizeSlider_->addTarget(
      sharedView(),
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto f = weak.lock()) f->onSizeChanged();
      },
      UIControlEventValueChanged);
  opacitySlider_->addTarget(
      sharedView(),
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto f = weak.lock()) f->onOpacityChanged();
      },
      UIControlEventValueChanged);
}

void SizeFloater::observe() {
  auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<SizeFloater> weak = self();
  // Handlers are plain function pointers, so the lambdas passed in can't capture anything; the
  // floater reaches them as an argument, after the one weak-pointer check made here.
  const auto on = [&](const char* name, void (*handler)(SizeFloater&, const NSNotification&)) {
    center->addObserver(self(), name, NSAny(), [weak, handler](const NSNotification& note) {
      if (auto f = weak.lock()) handler(*f, note);
    });
  };
  on(IMBrushChangedNotification, [](SizeFloater& f, const NSNotification&) { f.onBrushChanged(); });
  on(IMBrushOpacityChangedNotification, [](SizeFloater& f, const NSNotification& n) { f.onBrushOpacityChanged(n); });
  on(IMBrushSizeChangedNotification, [](SizeFloater& f, const NSNotification& n) { f.onBrushSizeChanged(n); });
  on(IMDesktopBackgroundChangeNotification, [](SizeFloater& f, const NSNotification&) { f.desktopBackgroundChanged(); });
}

CGFloat SizeFloater::floaterHeight() { return safe_bottom() + kRow; }

void SizeFloater::resize() {
  auto parent = superview();
  if (!parent) return;
  const CGSize s = parent->bounds().size;
  const CGFloat h = floaterHeight();
  // A frame is only meaningful under the identity transform, so that is restored first. In a
  // parent 1024 high, a floater 64 high then lands at y = 960.
  setTransform(CGAffineTransformIdentity);
  setFrame(CGRectMake(0, s.height - h, s.width, h));
  setNeedsLayout();
}

// ---- brush values ----

void SizeFloater::onBrushChanged() {
  auto settings = current_settings();
  if (!settings) return;
  opacitySlider_->setValue(settings->opacity());
  // The range goes in before the size, so that the size is placed on the new brush's scale and not
  // on the former one's.
  sizeSlider_->setMinimumValue(settings->sizeMin());
  sizeSlider_->setMaximumValue(settings->sizeMax());
  sizeSlider_->setExpValue(settings->size());
}

void SizeFloater::onSizeChanged() {
  const float size = sizeSlider_->expValue();
  // Notifications are delivered during the post, so this floater's own size handler runs before it
  // returns. The flag makes that handler ignore the echo, which would otherwise move the slider
  // under the user's finger. The "from" entry lets receivers recognise the sender.
  settingBrush_ = true;
  if (auto settings = current_settings()) settings->setSize(size);
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMBrushSizeChangedNotification, NSAny(size), NSAny::dictionary({{"from", NSAny::object(sharedView())}}));
  settingBrush_ = false;
}

void SizeFloater::onOpacityChanged() {
  settingBrush_ = true;
  if (auto settings = current_settings()) settings->setOpacity(opacitySlider_->value());
  settingBrush_ = false;
}

bool SizeFloater::isFromMe(const NSNotification& note) const {
  // The sender may have been boxed as a UIView, as onSizeChanged does through sharedView(), or as
  // a SizeFloater, so both are tried.
  const NSAny from = note.userInfo()["from"];
  return from.objectAs<UIView>().get() == this || from.objectAs<SizeFloater>().get() == this;
}

void SizeFloater::onBrushSizeChanged(const NSNotification& note) {
  if (settingBrush_ || isFromMe(note)) return;
  sizeSlider_->setExpValue(note.object().floatValue());
}

void SizeFloater::onBrushOpacityChanged(const NSNotification& note) {
  if (settingBrush_ || isFromMe(note)) return;
  opacitySlider_->setValue(note.object().floatValue());
}

// ---- opening and closing ----

void SizeFloater::toggle() {
  if (expanded_)
    close();
  else
    open();
}

void SizeFloater::setBottomInset(CGFloat extra) {
  const auto& get = IMPanelHost::desktopInsets();
  const auto& set = IMPanelHost::setDesktopInsets();
  if (!get || !set) return;
  // The present insets are read first so that the other three edges survive. With a safe area of
  // 20 at the bottom, an extra of 44 gives 64 and an extra of 0 gives 20.
  UIEdgeInsets insets = get();
  insets.bottom = safe_bottom() + extra;
  set(insets);
}

void SizeFloater::makeIcons() {
  const auto tint = IMStyle::color(kIMStyleNavbarTint);
  for (auto* icon : {&imageSize_, &imageOpacity_}) {
    // Icons are made at the first opening and reused later, which is why close() and
    // layoutSubviews() allow for null ones.
    if (*icon) continue;
    *icon = std::make_shared<UIImageView>(tinted(icon == &imageSize_ ? "icon_size" : "icon_opacity", tint));
    (*icon)->sizeToFit();
    (*icon)->setAlpha(0);
  }
  if (!imageSize_->superview()) addSubview(imageSize_);
  if (!imageOpacity_->superview()) addSubview(imageOpacity_);
}

void SizeFloater::open() {
  // Set before anything is laid out, because layoutSubviews() chooses the open or closed positions
  // from this flag.
  expanded_ = true;
  NSUserDefaults::standardUserDefaults()->setBool(true, kSizeFloaterExpandedKey);
  setBottomInset(kRow);
  makeIcons();
  if (auto parent = superview()) parent->bringSubviewToFront(sharedView());
  // The resize comes before the width is read, as the parent may have changed size since the last
  // layout.
  resize();
  const CGFloat w = bounds().size.width;
  for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{backgroundView_, imageSize_, imageOpacity_,
                                                                       sizeSlider_, opacitySlider_})
    v->setHidden(false);
  sizeSlider_->setAlpha(0);
  opacitySlider_->setAlpha(0);
  expander_->setTransform(kFlipped);
  // From here each part is set one row below its final place, so that the animation has somewhere
  // to slide up from.
  backgroundView_->setFrame(CGRectOffset(bounds(), 0, kRow));
  sizeSlider_->setFrame(CGRectOffset(rectForSizeSlider(), 0, kRow));
  opacitySlider_->setFrame(CGRectOffset(rectForOpacitySlider(), 0, kRow));
  imageSize_->setCenter(CGPointMake(kHalfRow, kRow + kHalfRow));
  imageOpacity_->setCenter(CGPointMake(w - kHalfRow, kRow + kHalfRow));
  std::weak_ptr<SizeFloater> weak = self();
  UIView::animateWithDuration(kToggleSeconds, [weak] {
    auto f = weak.lock();
    if (!f) return;
    f->expander_->setAlpha(kHandleOpenAlpha);
    f->expander_->setCenter(CGPointMake(f->bounds().size.width / 2, kHalfRow));
    f->expander_->setTransform(CGAffineTransformIdentity);
    f->expander_->setImage(f->expandImageToolbar_);
    f->imageSize_->setAlpha(kIconAlpha);
    f->imageOpacity_->setAlpha(kIconAlpha);
    f->sizeSlider_->setAlpha(1);
    f->opacitySlider_->setAlpha(1);
    // Called directly so that the new frames are set inside the animation block and therefore move
    // smoothly; a deferred layout would fall outside it.
    f->layoutSubviews();
  });
}

void SizeFloater::close() {
  expanded_ = false;
  NSUserDefaults::standardUserDefaults()->setBool(false, kSizeFloaterExpandedKey);
  setBottomInset(0);
  expander_->setTransform(CGAffineTransformIdentity);
  // The sliders are put at their open places as the starting point; with `expanded_` now false,
  // layoutSubviews() in the animation moves them one row down.
  sizeSlider_->setFrame(rectForSizeSlider());
  opacitySlider_->setFrame(rectForOpacitySlider());
  std::weak_ptr<SizeFloater> weak = self();
  UIView::animateWithDuration(
      kToggleSeconds,
      [weak] {
        auto f = weak.lock();
        if (!f) return;
        f->layoutSubviews();
        f->expander_->setAlpha(kHandleClosedAlpha);
        f->expander_->setTransform(kFlipped);
        if (f->imageSize_) f->imageSize_->setAlpha(0);
        if (f->imageOpacity_) f->imageOpacity_->setAlpha(0);
      },
      [weak](bool) {
        auto f = weak.lock();
        if (!f || f->expanded_) return;  // opened again meanwhile
        // Hiding, swapping the handle's image and going behind the siblings wait for the end of
        // the animation, or the parts would vanish before they had slid away.
        for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{f->backgroundView_, f->imageSize_,
                                                                             f->imageOpacity_, f->sizeSlider_,
                                                                             f->opacitySlider_})
          if (v) v->setHidden(true);
        f->expander_->setImage(f->expandImageDesktop_);
        if (auto parent = f->superview()) parent->sendSubviewToBack(f->sharedView());
        f->resize();
      });
}

void SizeFloater::desktopBackgroundChanged() {
  expandImageDesktop_ = tinted("icon_collapse", widget_color());
  // An open bar shows the toolbar-tinted handle, so the new desktop image is only stored and
  // appears when the bar has closed.
  if (!expanded_) expander_->setImage(expandImageDesktop_);
}

// ---- touches ----

bool SizeFloater::pointInside(CGPoint point, const std::shared_ptr<UIEvent>& event) const {
  // While closed the bar claims no point, so hit testing passes touches on to the views beneath
  // it. touchesBegan still opens the bar if it is called in that state.
  return expanded_ && UIView::pointInside(point, event);
}

bool SizeFloater::onCell(CGPoint point, CGPoint centre) {
  // The cell is a square one row wide around the centre. Its right and bottom edges don't count: a
  // 44-point cell centred at 22 covers 0 up to, but not including, 44.
  return CGRectContainsPoint(CGRectMake(centre.x - kHalfRow, centre.y - kHalfRow, kRow, kRow), point);
}

void SizeFloater::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (touches.empty()) return;
  const auto& touch = touches.front();
  const CGPoint p = touch->locationInView(sharedView());
  const CGFloat w = bounds().size.width;
  if (onCell(p, CGPointMake(w / 2, kHalfRow))) {
    const auto* host = dynamic_cast<const SizeFloaterHost*>(superview().get());
    // Closing needs no consent. Opening is refused only when the parent is a SizeFloaterHost that
    // reports the touch as obscured; any other parent lets it through.
    if (expanded_ || !host || !host->isTouchObscured(*touch)) toggle();
    return;
  }
  if (!expanded_) return;
  // The icons at the ends act as step buttons: the left one lowers the size, the right one raises
  // the opacity.
  if (onCell(p, CGPointMake(kHalfRow, kHalfRow)))
    sizeSlider_->decrement();
  else if (onCell(p, CGPointMake(w - kHalfRow, kHalfRow)))
    opacitySlider_->increment();
}

// ---- layout ----

CGRect SizeFloater::rectForSizeSlider() const {
  const CGFloat w = bounds().size.width;
  // With rows of 44 and a width of 768 this slider spans 44 to 362 and the opacity slider 406 to
  // 724, which leaves 44 points for each icon and for the handle in the middle.
  return CGRectMake(kRow, 0, w / 2 - 66, kRow);
}

CGRect SizeFloater::rectForOpacitySlider() const {
  const CGFloat w = bounds().size.width;
  return CGRectMake(w / 2 + kHalfRow, 0, w / 2 - 66, kRow);
}

void SizeFloater::layoutSubviews() {
  UIView::layoutSubviews();
  // When closed, everything but the handle sits one row lower; the handle keeps its place so that
  // it can still be tapped.
  const CGFloat w = bounds().size.width, down = expanded_ ? 0 : kRow;
  expander_->setCenter(CGPointMake(w / 2, kHalfRow));
  backgroundView_->setFrame(CGRectOffset(bounds(), 0, down));
  sizeSlider_->setFrame(CGRectOffset(rectForSizeSlider(), 0, down));
  opacitySlider_->setFrame(CGRectOffset(rectForOpacitySlider(), 0, down));
  if (imageSize_) imageSize_->setCenter(CGPointMake(kHalfRow, kHalfRow + down));
  if (imageOpacity_) imageOpacity_->setCenter(CGPointMake(w - kHalfRow, kHalfRow + down));
}
