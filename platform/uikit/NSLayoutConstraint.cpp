#include "platform/uikit/NSLayoutConstraint.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

// ------------------------------------------------------------------ items

std::shared_ptr<UIView> NSLayoutItem::anchorView() const {
  if (auto g = guide.lock()) return g->owningView();
  return view.lock();
}

CGRect UILayoutGuide::layoutFrame() const {
  auto owner = owningView();
  if (!owner) return CGRectZero;
  return UIEdgeInsetsInsetRect(owner->bounds(), owner->safeAreaInsets());
}

namespace {
NSLayoutItem viewItem(const std::shared_ptr<UIView>& v, NSLayoutAttribute a) {
  NSLayoutItem i;
  i.view = v;
  i.attribute = a;
  return i;
}
NSLayoutItem guideItem(const std::shared_ptr<UILayoutGuide>& g, NSLayoutAttribute a) {
  NSLayoutItem i;
  i.guide = g;
  i.attribute = a;
  return i;
}
}  // namespace

#define GUIDE_ANCHOR(Type, name, attr) \
  std::shared_ptr<Type> UILayoutGuide::name() { return std::make_shared<Type>(guideItem(shared_from_this(), attr)); }
GUIDE_ANCHOR(NSLayoutXAxisAnchor, leadingAnchor, NSLayoutAttributeLeading)
GUIDE_ANCHOR(NSLayoutXAxisAnchor, trailingAnchor, NSLayoutAttributeTrailing)
GUIDE_ANCHOR(NSLayoutXAxisAnchor, leftAnchor, NSLayoutAttributeLeft)
GUIDE_ANCHOR(NSLayoutXAxisAnchor, rightAnchor, NSLayoutAttributeRight)
GUIDE_ANCHOR(NSLayoutXAxisAnchor, centerXAnchor, NSLayoutAttributeCenterX)
GUIDE_ANCHOR(NSLayoutYAxisAnchor, topAnchor, NSLayoutAttributeTop)
GUIDE_ANCHOR(NSLayoutYAxisAnchor, bottomAnchor, NSLayoutAttributeBottom)
GUIDE_ANCHOR(NSLayoutYAxisAnchor, centerYAnchor, NSLayoutAttributeCenterY)
GUIDE_ANCHOR(NSLayoutDimension, widthAnchor, NSLayoutAttributeWidth)
GUIDE_ANCHOR(NSLayoutDimension, heightAnchor, NSLayoutAttributeHeight)
#undef GUIDE_ANCHOR

#define VIEW_ANCHOR(Type, name, attr) \
  std::shared_ptr<Type> UIView::name() { return std::make_shared<Type>(viewItem(sharedView(), attr)); }
VIEW_ANCHOR(NSLayoutXAxisAnchor, leadingAnchor, NSLayoutAttributeLeading)
VIEW_ANCHOR(NSLayoutXAxisAnchor, trailingAnchor, NSLayoutAttributeTrailing)
VIEW_ANCHOR(NSLayoutXAxisAnchor, leftAnchor, NSLayoutAttributeLeft)
VIEW_ANCHOR(NSLayoutXAxisAnchor, rightAnchor, NSLayoutAttributeRight)
VIEW_ANCHOR(NSLayoutXAxisAnchor, centerXAnchor, NSLayoutAttributeCenterX)
VIEW_ANCHOR(NSLayoutYAxisAnchor, topAnchor, NSLayoutAttributeTop)
VIEW_ANCHOR(NSLayoutYAxisAnchor, bottomAnchor, NSLayoutAttributeBottom)
VIEW_ANCHOR(NSLayoutYAxisAnchor, centerYAnchor, NSLayoutAttributeCenterY)
VIEW_ANCHOR(NSLayoutDimension, widthAnchor, NSLayoutAttributeWidth)
VIEW_ANCHOR(NSLayoutDimension, heightAnchor, NSLayoutAttributeHeight)
#undef VIEW_ANCHOR

const std::shared_ptr<UILayoutGuide>& UIView::safeAreaLayoutGuide() {
  if (!safeAreaGuide_) safeAreaGuide_ = std::make_shared<UILayoutGuide>(sharedView());
  return safeAreaGuide_;
}

// ------------------------------------------------------------ constraints

NSLayoutConstraint::NSLayoutConstraint(NSLayoutItem first, NSLayoutRelation relation, NSLayoutItem second,
                                       CGFloat multiplier, CGFloat constant)
    : first_(std::move(first)), relation_(relation), second_(std::move(second)), multiplier_(multiplier),
      constant_(constant) {}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::constraintWithItem(
    const std::shared_ptr<UIView>& view1, NSLayoutAttribute attr1, NSLayoutRelation relation,
    const std::shared_ptr<UIView>& view2, NSLayoutAttribute attr2, CGFloat multiplier, CGFloat constant) {
  NSLayoutItem second = view2 ? viewItem(view2, attr2) : NSLayoutItem{};
  return std::make_shared<NSLayoutConstraint>(viewItem(view1, attr1), relation, second, multiplier, constant);
}

void NSLayoutConstraint::setConstant(CGFloat c) {
  constant_ = c;
  if (auto v = installedOn_.lock()) v->setNeedsLayout();
}

namespace {
std::shared_ptr<UIView> commonAncestor(const std::shared_ptr<UIView>& a, const std::shared_ptr<UIView>& b) {
  if (!b) return a;
  if (!a) return b;
  for (auto v = a; v; v = v->superview()) {
    if (b->isDescendantOfView(v)) return v;
  }
  return nullptr;
}
}  // namespace

void NSLayoutConstraint::setActive(bool active) {
  if (active == isActive()) return;
  auto self = shared_from_this();
  if (!active) {
    if (auto v = installedOn_.lock()) v->removeConstraint(self);
    return;
  }
  auto host = commonAncestor(first_.anchorView(), second_.anchorView());
  if (host) host->addConstraint(self);
}

void NSLayoutConstraint::activateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& cs) {
  for (auto& c : cs) c->setActive(true);
}

void NSLayoutConstraint::deactivateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& cs) {
  for (auto& c : cs) c->setActive(false);
}

void UIView::addConstraint(const std::shared_ptr<NSLayoutConstraint>& c) {
  if (!c || std::find(constraints_.begin(), constraints_.end(), c) != constraints_.end()) return;
  constraints_.push_back(c);
  c->setInstalledOn(sharedView());
  setNeedsLayout();
  setNeedsLayoutOfSuperview();
}

void UIView::addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& cs) {
  for (auto& c : cs) addConstraint(c);
}

void UIView::removeConstraint(const std::shared_ptr<NSLayoutConstraint>& c) {
  auto it = std::find(constraints_.begin(), constraints_.end(), c);
  if (it == constraints_.end()) return;
  constraints_.erase(it);
  c->setInstalledOn(nullptr);
  setNeedsLayout();
}

std::shared_ptr<NSLayoutConstraint> NSLayoutAnchor::constraintEqualToAnchor(
    const std::shared_ptr<NSLayoutAnchor>& other, CGFloat constant) const {
  return std::make_shared<NSLayoutConstraint>(item_, NSLayoutRelationEqual, other->item(), 1, constant);
}
std::shared_ptr<NSLayoutConstraint> NSLayoutAnchor::constraintGreaterThanOrEqualToAnchor(
    const std::shared_ptr<NSLayoutAnchor>& other, CGFloat constant) const {
  return std::make_shared<NSLayoutConstraint>(item_, NSLayoutRelationGreaterThanOrEqual, other->item(), 1, constant);
}
std::shared_ptr<NSLayoutConstraint> NSLayoutAnchor::constraintLessThanOrEqualToAnchor(
    const std::shared_ptr<NSLayoutAnchor>& other, CGFloat constant) const {
  return std::make_shared<NSLayoutConstraint>(item_, NSLayoutRelationLessThanOrEqual, other->item(), 1, constant);
}
std::shared_ptr<NSLayoutConstraint> NSLayoutDimension::constraintEqualToConstant(CGFloat constant) const {
  return std::make_shared<NSLayoutConstraint>(item_, NSLayoutRelationEqual, NSLayoutItem{}, 1, constant);
}
std::shared_ptr<NSLayoutConstraint> NSLayoutDimension::constraintEqualToAnchor(
    const std::shared_ptr<NSLayoutAnchor>& other, CGFloat multiplier, CGFloat constant) const {
  return std::make_shared<NSLayoutConstraint>(item_, NSLayoutRelationEqual, other->item(), multiplier, constant);
}

// ----------------------------------------------------------------- solving

namespace {
bool horizontal(NSLayoutAttribute a) {
  return a == NSLayoutAttributeLeft || a == NSLayoutAttributeRight || a == NSLayoutAttributeLeading ||
         a == NSLayoutAttributeTrailing || a == NSLayoutAttributeWidth || a == NSLayoutAttributeCenterX;
}

// Value of an attribute of a rectangle.
CGFloat attributeOf(CGRect r, NSLayoutAttribute a) {
  switch (a) {
    case NSLayoutAttributeLeft:
    case NSLayoutAttributeLeading: return CGRectGetMinX(r);
    case NSLayoutAttributeRight:
    case NSLayoutAttributeTrailing: return CGRectGetMaxX(r);
    case NSLayoutAttributeTop: return CGRectGetMinY(r);
    case NSLayoutAttributeBottom: return CGRectGetMaxY(r);
    case NSLayoutAttributeWidth: return r.size.width;
    case NSLayoutAttributeHeight: return r.size.height;
    case NSLayoutAttributeCenterX: return CGRectGetMidX(r);
    case NSLayoutAttributeCenterY: return CGRectGetMidY(r);
    default: return 0;
  }
}

// The item's rectangle in `space`'s bounds space.
CGRect itemRect(const NSLayoutItem& item, const std::shared_ptr<UIView>& space) {
  if (auto g = item.guide.lock()) {
    auto owner = g->owningView();
    return owner ? space->convertRectFromView(g->layoutFrame(), owner) : CGRectZero;
  }
  auto v = item.view.lock();
  if (!v) return CGRectZero;
  if (v == space) return space->bounds();
  if (v->superview() == space) return v->frame();
  return space->convertRectFromView(v->bounds(), v);
}

// What the constraints fix along one axis: min edge, max edge, centre, size.
struct ConstraintAxis {
  std::optional<CGFloat> min, max, mid, size;
  std::optional<CGFloat> atLeast, atMost;  // bounds of a size nothing else fixes
  void set(NSLayoutAttribute a, CGFloat value, NSLayoutRelation relation = NSLayoutRelationEqual) {
    const bool isSize = a == NSLayoutAttributeWidth || a == NSLayoutAttributeHeight;
    if (isSize && relation == NSLayoutRelationGreaterThanOrEqual) {
      atLeast = value;
      return;
    }
    if (isSize && relation == NSLayoutRelationLessThanOrEqual) {
      atMost = value;
      return;
    }
    switch (a) {
      case NSLayoutAttributeLeft:
      case NSLayoutAttributeLeading:
      case NSLayoutAttributeTop: min = value; break;
      case NSLayoutAttributeRight:
      case NSLayoutAttributeTrailing:
      case NSLayoutAttributeBottom: max = value; break;
      case NSLayoutAttributeCenterX:
      case NSLayoutAttributeCenterY: mid = value; break;
      default: size = value; break;
    }
  }
  // Origin and length from what is fixed, falling back on `fallbackSize`
  // and `fallbackOrigin`.
  std::pair<CGFloat, CGFloat> resolve(CGFloat fallbackOrigin, CGFloat fallbackSize) const {
    CGFloat len = size ? *size : (min && max) ? *max - *min : (min && mid) ? 2 * (*mid - *min)
                : (max && mid) ? 2 * (*max - *mid) : bounded(fallbackSize);
    CGFloat origin = min ? *min : max ? *max - len : mid ? *mid - len / 2 : fallbackOrigin;
    return {origin, len};
  }
  CGFloat bounded(CGFloat length) const {
    if (atMost) length = std::min(length, *atMost);
    if (atLeast) length = std::max(length, *atLeast);
    return length;
  }
};

bool isSibling(const NSLayoutItem& item, const std::shared_ptr<UIView>& parent) {
  auto v = item.guide.expired() ? item.view.lock() : nullptr;
  return v && v->superview() == parent;
}

// Whether the item is a view inside `view` (a descendant, not the view).
bool isInside(const NSLayoutItem& item, const UIView* view) {
  auto v = item.guide.expired() ? item.view.lock() : nullptr;
  for (auto p = v ? v->superview() : nullptr; p; p = p->superview()) {
    if (p.get() == view) return true;
  }
  return false;
}

void collect(const std::shared_ptr<UIView>& host, std::vector<std::shared_ptr<NSLayoutConstraint>>& out) {
  for (auto& c : host->constraints()) out.push_back(c);
}

// What `c` fixes of `sub` (a subview of `parent`): the attribute and its
// value in `parent`'s bounds space; nothing when `c` does not place `sub`.
std::optional<std::pair<NSLayoutAttribute, CGFloat>> placement(const NSLayoutConstraint& c, const UIView* sub,
                                                               const std::shared_ptr<UIView>& parent) {
  bool forward = c.first().refersTo(sub);
  // A sibling or a subview tied to this view depends on it, not the other way.
  if (!forward && (!c.second().refersTo(sub) || isSibling(c.first(), parent) || isInside(c.first(), sub))) {
    return std::nullopt;
  }
  const NSLayoutItem& mine = forward ? c.first() : c.second();
  const NSLayoutItem& other = forward ? c.second() : c.first();
  if (other.isNone()) return std::make_pair(mine.attribute, c.constant());
  CGFloat o = attributeOf(itemRect(other, parent), other.attribute);
  CGFloat value = forward ? c.multiplier() * o + c.constant()
                          : (c.multiplier() != 0 ? (o - c.constant()) / c.multiplier() : 0);
  return std::make_pair(mine.attribute, value);
}
}  // namespace

void UIView::applyConstraints() {
  auto self = sharedView();
  std::vector<std::shared_ptr<NSLayoutConstraint>> all;
  for (auto v = self; v; v = v->superview()) collect(v, all);
  for (auto& sub : subviews_) collect(sub, all);
  if (all.empty()) return;
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& sub : subviews_) {
      if (sub->translatesAutoresizingMaskIntoConstraints()) continue;
      ConstraintAxis h, v;
      bool any = false;
      for (auto& c : all) {
        auto fixed = placement(*c, sub.get(), self);
        if (!fixed) continue;
        // A size bound on the other item of the constraint reads reversed.
        NSLayoutRelation relation = c->relation();
        if (!c->first().refersTo(sub.get())) relation = static_cast<NSLayoutRelation>(-relation);
        (horizontal(fixed->first) ? h : v).set(fixed->first, fixed->second, relation);
        any = true;
      }
      if (!any) continue;
      CGRect f = sub->frame();
      CGSize intrinsic = sub->intrinsicContentSize();
      auto [x, w] = h.resolve(f.origin.x, intrinsic.width >= 0 ? intrinsic.width : f.size.width);
      auto [y, hgt] = v.resolve(f.origin.y, intrinsic.height >= 0 ? intrinsic.height : f.size.height);
      sub->setFrame(CGRectMake(x, y, w, hgt));
    }
  }
}

// ------------------------------------------------------------ visual format

namespace {
// Reads a spacing: a number or a metric name. Empty text is the standard 8.
CGFloat spacing(const std::string& text, const std::map<std::string, CGFloat>& metrics) {
  if (text.empty()) return 8;
  auto it = metrics.find(text);
  if (it != metrics.end()) return it->second;
  return std::strtod(text.c_str(), nullptr);
}
}  // namespace

std::vector<std::shared_ptr<NSLayoutConstraint>> NSLayoutConstraint::constraintsWithVisualFormat(
    const std::string& format, const std::map<std::string, CGFloat>& metrics,
    const std::map<std::string, std::shared_ptr<UIView>>& views) {
  std::vector<std::shared_ptr<NSLayoutConstraint>> out;
  std::string f = format;
  bool vertical = false;
  if (f.rfind("V:", 0) == 0) {
    vertical = true;
    f = f.substr(2);
  } else if (f.rfind("H:", 0) == 0) {
    f = f.substr(2);
  }
  size_t open = f.find('['), close = f.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return out;
  std::string inside = f.substr(open + 1, close - open - 1);
  std::string name = inside.substr(0, inside.find('('));
  auto it = views.find(name);
  if (it == views.end() || !it->second) return out;
  auto view = it->second;
  auto parent = view->superview();
  auto minAttr = vertical ? NSLayoutAttributeTop : NSLayoutAttributeLeading;
  auto maxAttr = vertical ? NSLayoutAttributeBottom : NSLayoutAttributeTrailing;
  auto sizeAttr = vertical ? NSLayoutAttributeHeight : NSLayoutAttributeWidth;
  std::string before = f.substr(0, open), after = f.substr(close + 1);
  // "|" alone is flush (0), "|-" the standard spacing, "|-n-" n.
  auto edgeSpacing = [&](std::string part) -> std::optional<CGFloat> {
    if (part.find('|') == std::string::npos) return std::nullopt;
    part.erase(std::remove(part.begin(), part.end(), '|'), part.end());
    if (part.empty()) return 0.0;
    part.erase(std::remove(part.begin(), part.end(), '-'), part.end());
    return spacing(part, metrics);
  };
  if (auto s = edgeSpacing(before); s && parent) {
    out.push_back(constraintWithItem(view, minAttr, NSLayoutRelationEqual, parent, minAttr, 1, *s));
  }
  if (auto s = edgeSpacing(after); s && parent) {
    out.push_back(constraintWithItem(parent, maxAttr, NSLayoutRelationEqual, view, maxAttr, 1, *s));
  }
  size_t paren = inside.find('(');
  if (paren != std::string::npos) {
    std::string size = inside.substr(paren + 1);
    size = size.substr(0, size.find(')'));
    if (size.rfind("==", 0) == 0) size = size.substr(2);
    out.push_back(constraintWithItem(view, sizeAttr, NSLayoutRelationEqual, nullptr,
                                     NSLayoutAttributeNotAnAttribute, 1, spacing(size, metrics)));
  }
  return out;
}
