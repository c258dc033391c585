#include "platform/uikit/UITouch.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"

CGPoint UITouch::toView(CGPoint windowPoint, const std::shared_ptr<UIView>& view) const {
  auto w = window_.lock();
  if (!view || !w) return windowPoint;
  return view->convertPointFromView(windowPoint, w);
}

CGPoint UITouch::locationInView(const std::shared_ptr<UIView>& view) const { return toView(location_, view); }
CGPoint UITouch::previousLocationInView(const std::shared_ptr<UIView>& view) const { return toView(previous_, view); }
CGPoint UITouch::preciseLocationInView(const std::shared_ptr<UIView>& view) const { return toView(precise_, view); }
CGPoint UITouch::precisePreviousLocationInView(const std::shared_ptr<UIView>& view) const {
  return toView(precisePrevious_, view);
}

CGFloat UITouch::azimuthAngleInView(const std::shared_ptr<UIView>& view) const {
  auto w = window_.lock();
  if (!view || !w || view == std::static_pointer_cast<UIView>(w)) return azimuth_;
  CGAffineTransform t = CGAffineTransformConcat(view->transformToRoot(), CGAffineTransformInvert(w->transformToRoot()));
  CGFloat a = azimuth_ - std::atan2(t.b, t.a);
  while (a > M_PI) a -= 2 * M_PI;
  while (a <= -M_PI) a += 2 * M_PI;
  return a;
}

CGVector UITouch::azimuthUnitVectorInView(const std::shared_ptr<UIView>& view) const {
  CGFloat a = azimuthAngleInView(view);
  return CGVectorMake(std::cos(a), std::sin(a));
}

namespace {
std::vector<std::shared_ptr<UIGestureRecognizer>> alive(const std::vector<std::weak_ptr<UIGestureRecognizer>>& list) {
  std::vector<std::shared_ptr<UIGestureRecognizer>> out;
  for (auto& w : list) {
    if (auto g = w.lock()) out.push_back(g);
  }
  return out;
}
}  // namespace

std::vector<std::shared_ptr<UIGestureRecognizer>> UITouch::gestureRecognizers() const { return alive(recognizers_); }

std::vector<std::shared_ptr<UIGestureRecognizer>> UITouch::estimationListeners() const { return alive(listeners_); }

void UITouch::removeGestureRecognizer(const UIGestureRecognizer* g) {
  recognizers_.erase(std::remove_if(recognizers_.begin(), recognizers_.end(),
                                    [g](const auto& w) { return w.lock().get() == g || w.expired(); }),
                     recognizers_.end());
}

int UITouch::compareAddress(const UITouch& other) const {
  std::less<const UITouch*> less;
  if (less(this, &other)) return -1;
  if (less(&other, this)) return 1;
  return 0;
}

void UITouch::applySample(const Sample& s, bool keepPrevious) {
  previous_ = keepPrevious ? location_ : s.location;
  precisePrevious_ = keepPrevious ? precise_ : s.preciseLocation;
  location_ = s.location;
  precise_ = s.preciseLocation;
  timestamp_ = s.timestamp;
  force_ = s.force;
  maximumForce_ = s.maximumForce;
  altitude_ = s.altitude;
  azimuth_ = s.azimuth;
  majorRadius_ = s.majorRadius;
  estimated_ = s.estimated;
  expectingUpdates_ = s.expectingUpdates;
  estimationIndex_ = s.estimationIndex;
}

std::vector<std::pair<std::shared_ptr<UIView>, UITouchSet>> UITouchSetGroupedByView(const UITouchSet& touches) {
  std::vector<std::pair<std::shared_ptr<UIView>, UITouchSet>> groups;
  for (auto& t : touches) {
    auto v = t->view();
    if (!v) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == v; });
    if (it == groups.end()) it = groups.insert(groups.end(), {v, {}});
    it->second.push_back(t);
  }
  return groups;
}

void UITouch::setWindow(const std::shared_ptr<UIWindow>& w) { window_ = w; }

std::shared_ptr<UITouch> UITouch::snapshot() const {
  auto copy = std::make_shared<UITouch>(*this);
  copy->recognizers_.clear();  // a sample is not tracked by recognizers
  return copy;
}
