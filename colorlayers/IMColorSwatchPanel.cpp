#include "colorlayers/IMColorSwatchPanel.h"

#include "colorlayers/ColorSwatchItem.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDevice.h"
#include "util/screen.h"

std::shared_ptr<IMColorSwatchPanel> IMColorSwatchPanel::make() {
  auto strip = std::make_shared<IMColorSwatchPanel>();
  strip->commonInit();
  strip->build();
  return strip;
}

IMColorSwatchPanel::IMColorSwatchPanel() : IMDockPanel(CGRectMake(0, 0, kItemSide, stripLength())) {}

IMColorSwatchPanel::~IMColorSwatchPanel() { IMColorSwatchPanel::savePosition(); }

int IMColorSwatchPanel::swatchCount() {
  return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? 12 : 6;
}

CGFloat IMColorSwatchPanel::stripLength() { return kItemStep * swatchCount() + 8; }

void IMColorSwatchPanel::build() {
  setAdjustsPositionForKeyboard(false);
  setBackgroundColor(IMStyle::color(kIMStyleNavbarBg)->colorWithAlphaComponent(kBackgroundAlpha));
  setOpaque(false);
  for (int i = 0; i < swatchCount(); ++i) {
    auto item = ColorSwatchItem::make(CGRectMake(0, 0, kItemSide, kItemSide));
    item->setIndex(i);
    addSubview(item);
  }
  setNeedsLayout();
  dock(5, false);
}

std::shared_ptr<ColorSwatchItem> IMColorSwatchPanel::item(int index) const {
  const auto& views = subviews();
  if (index < 0 || size_t(index) >= views.size()) return nullptr;
  return std::dynamic_pointer_cast<ColorSwatchItem>(views[size_t(index)]);
}

void IMColorSwatchPanel::layoutSubviews() {
  IMDockPanel::layoutSubviews();
  const bool horizontal = isHorizontal();
  CGFloat at = 0;
  for (const auto& view : subviews()) {
    view->setFrame(horizontal ? CGRectMake(at, 0, kItemSide, kItemSide) : CGRectMake(0, at, kItemSide, kItemSide));
    at += kItemStep;
  }
}

bool IMColorSwatchPanel::didDragTo(CGPoint point) {
  IMDockPanel::didDragTo(point);
  const auto& host = IMPanelHost::desktopInsets();
  const UIEdgeInsets insets = host ? host() : UIEdgeInsets{0, 0, 0, 0};
  const CGSize screen = screen_size();
  if (point.y < insets.top + kEdgeZone || point.y > screen.height - insets.bottom - kEdgeZone) {
    if (isHorizontal()) return false;
    switchToHorizontalOrientation(point);
    return true;
  }
  if (point.x < insets.left + kEdgeZone || point.x > screen.width - insets.right - kEdgeZone) {
    if (!isHorizontal()) return false;
    switchToVerticalOrientation(point);
    return true;
  }
  return false;
}

// (dx, dy): the point in the strip; W × H: its size; L: its length.
void IMColorSwatchPanel::switchToHorizontalOrientation(CGPoint p) {
  const CGPoint d = convertPointFromView(p, superview());
  const CGSize s = bounds().size;
  const CGFloat L = stripLength();
  setFrame(CGRectMake(p.x - (d.y / s.height) * L, p.y - ((s.width - d.x) / s.width) * kItemSide, L, kItemSide));
  setNeedsLayout();
  layoutIfNeeded();
}

void IMColorSwatchPanel::switchToVerticalOrientation(CGPoint p) {
  const CGPoint d = convertPointFromView(p, superview());
  const CGSize s = bounds().size;
  const CGFloat L = stripLength();
  setFrame(CGRectMake(p.x - (d.y / s.height) * kItemSide, p.y - (d.x / s.width) * L, kItemSide, L));
  setNeedsLayout();
  layoutIfNeeded();
}

void IMColorSwatchPanel::restorePosition() {
  if (!name().empty() && NSUserDefaults::standardUserDefaults()->boolForKey(orientationKey(name())) &&
      !isHorizontal())
    switchToHorizontalOrientation(frame().origin);
  IMDockPanel::restorePosition();
}

void IMColorSwatchPanel::savePosition() {
  if (name().empty()) return;
  IMDockPanel::savePosition();
  NSUserDefaults::standardUserDefaults()->setBool(isHorizontal(), orientationKey(name()));
}
