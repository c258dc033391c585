#pragma once
// A small constraint set, enough for the layouts the application uses:
// pins of edges and centres to the superview, a sibling or a layout guide
// (the safe area), fixed and proportional sizes. Each constraint reads
//   first.attribute = multiplier · second.attribute + constant
// and is solved as an equality, one view at a time, when the superview
// lays out (no general solver: a view's edges, centre and size along each
// axis follow from what its constraints fix, missing sizes from its
// intrinsic size or its current frame).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

enum NSLayoutAttribute {
  NSLayoutAttributeNotAnAttribute = 0,
  NSLayoutAttributeLeft = 1,
  NSLayoutAttributeRight = 2,
  NSLayoutAttributeTop = 3,
  NSLayoutAttributeBottom = 4,
  NSLayoutAttributeLeading = 5,
  NSLayoutAttributeTrailing = 6,
  NSLayoutAttributeWidth = 7,
  NSLayoutAttributeHeight = 8,
  NSLayoutAttributeCenterX = 9,
  NSLayoutAttributeCenterY = 10,
};

enum NSLayoutRelation {
  NSLayoutRelationLessThanOrEqual = -1,
  NSLayoutRelationEqual = 0,
  NSLayoutRelationGreaterThanOrEqual = 1,
};

// A rectangle in a view's bounds space that constraints can refer to.
class UILayoutGuide : public std::enable_shared_from_this<UILayoutGuide> {
 public:
  explicit UILayoutGuide(const std::shared_ptr<UIView>& owner) : owner_(owner) {}
  std::shared_ptr<UIView> owningView() const { return owner_.lock(); }
  // The safe-area rectangle of the owning view.
  CGRect layoutFrame() const;
  std::shared_ptr<NSLayoutXAxisAnchor> leadingAnchor();
  std::shared_ptr<NSLayoutXAxisAnchor> trailingAnchor();
  std::shared_ptr<NSLayoutXAxisAnchor> leftAnchor();
  std::shared_ptr<NSLayoutXAxisAnchor> rightAnchor();
  std::shared_ptr<NSLayoutXAxisAnchor> centerXAnchor();
  std::shared_ptr<NSLayoutYAxisAnchor> topAnchor();
  std::shared_ptr<NSLayoutYAxisAnchor> bottomAnchor();
  std::shared_ptr<NSLayoutYAxisAnchor> centerYAnchor();
  std::shared_ptr<NSLayoutDimension> widthAnchor();
  std::shared_ptr<NSLayoutDimension> heightAnchor();

 private:
  std::weak_ptr<UIView> owner_;
};

// One side of a constraint: a view or a guide, and an attribute.
struct NSLayoutItem {
  std::weak_ptr<UIView> view;
  std::weak_ptr<UILayoutGuide> guide;
  NSLayoutAttribute attribute = NSLayoutAttributeNotAnAttribute;
  // The view the item is measured in (the guide's owner for a guide).
  std::shared_ptr<UIView> anchorView() const;
  bool isNone() const { return view.expired() && guide.expired(); }
  bool refersTo(const UIView* v) const { return guide.expired() && view.lock().get() == v; }
};

class NSLayoutConstraint : public std::enable_shared_from_this<NSLayoutConstraint> {
 public:
  NSLayoutConstraint(NSLayoutItem first, NSLayoutRelation relation, NSLayoutItem second, CGFloat multiplier,
                     CGFloat constant);
  static std::shared_ptr<NSLayoutConstraint> constraintWithItem(const std::shared_ptr<UIView>& view1,
                                                                NSLayoutAttribute attr1, NSLayoutRelation relation,
                                                                const std::shared_ptr<UIView>& view2,
                                                                NSLayoutAttribute attr2, CGFloat multiplier,
                                                                CGFloat constant);
  // Visual format of one view between the superview's edges, as in
  // "H:|-left-[view]-right-|", "V:|[view]|" or "H:[view(==40)]"; numbers
  // or names from `metrics` stand for the spacings.
  static std::vector<std::shared_ptr<NSLayoutConstraint>> constraintsWithVisualFormat(
      const std::string& format, const std::map<std::string, CGFloat>& metrics,
      const std::map<std::string, std::shared_ptr<UIView>>& views);
  static void activateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
  static void deactivateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);

  const NSLayoutItem& first() const { return first_; }
  const NSLayoutItem& second() const { return second_; }
  NSLayoutAttribute firstAttribute() const { return first_.attribute; }
  NSLayoutAttribute secondAttribute() const { return second_.attribute; }
  NSLayoutRelation relation() const { return relation_; }
  CGFloat multiplier() const { return multiplier_; }
  CGFloat constant() const { return constant_; }
  void setConstant(CGFloat c);
  float priority() const { return priority_; }
  void setPriority(float p) { priority_ = p; }
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string i) { identifier_ = std::move(i); }
  bool isActive() const { return !installedOn_.expired(); }
  // Installs the constraint on the nearest common ancestor of its views.
  void setActive(bool active);

  void setInstalledOn(const std::shared_ptr<UIView>& v) { installedOn_ = v; }

 private:
  NSLayoutItem first_;
  NSLayoutRelation relation_;
  NSLayoutItem second_;
  CGFloat multiplier_;
  CGFloat constant_;
  float priority_ = 1000;
  std::string identifier_;
  std::weak_ptr<UIView> installedOn_;
};

class NSLayoutAnchor {
 public:
  explicit NSLayoutAnchor(NSLayoutItem item) : item_(std::move(item)) {}
  virtual ~NSLayoutAnchor() = default;
  const NSLayoutItem& item() const { return item_; }
  std::shared_ptr<NSLayoutConstraint> constraintEqualToAnchor(const std::shared_ptr<NSLayoutAnchor>& other,
                                                              CGFloat constant = 0) const;
  std::shared_ptr<NSLayoutConstraint> constraintGreaterThanOrEqualToAnchor(
      const std::shared_ptr<NSLayoutAnchor>& other, CGFloat constant = 0) const;
  std::shared_ptr<NSLayoutConstraint> constraintLessThanOrEqualToAnchor(const std::shared_ptr<NSLayoutAnchor>& other,
                                                                        CGFloat constant = 0) const;

 protected:
  NSLayoutItem item_;
};
class NSLayoutXAxisAnchor : public NSLayoutAnchor {
 public:
  using NSLayoutAnchor::NSLayoutAnchor;
};
class NSLayoutYAxisAnchor : public NSLayoutAnchor {
 public:
  using NSLayoutAnchor::NSLayoutAnchor;
};
class NSLayoutDimension : public NSLayoutAnchor {
 public:
  using NSLayoutAnchor::NSLayoutAnchor;
  std::shared_ptr<NSLayoutConstraint> constraintEqualToConstant(CGFloat constant) const;
  std::shared_ptr<NSLayoutConstraint> constraintEqualToAnchor(const std::shared_ptr<NSLayoutAnchor>& other,
                                                              CGFloat multiplier, CGFloat constant) const;
  using NSLayoutAnchor::constraintEqualToAnchor;
};
