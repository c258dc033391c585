#include "platform/uikit/UIViewDump.h"

#include <cmath>
#include <cstdio>

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

namespace {
std::string dump_number(CGFloat v) {
  char buf[32];
  double r = std::round(v * 10) / 10;
  if (r == std::floor(r)) std::snprintf(buf, sizeof buf, "%.0f", r);
  else std::snprintf(buf, sizeof buf, "%.1f", r);
  return buf;
}

void dump(const std::shared_ptr<UIView>& view, int depth, std::string& out) {
  CGRect f = view->superview() ? view->convertRectToView(view->bounds(), nullptr) : view->frame();
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + view->className() + " (" + dump_number(f.origin.x) + " " +
         dump_number(f.origin.y) + " " + dump_number(f.size.width) + " " + dump_number(f.size.height) + ")";
  if (view->isHidden()) out += " hidden";
  if (auto t = view->dumpText(); !t.empty()) out += " text=\"" + t + "\"";
  if (auto v = view->dumpValue(); !v.empty()) out += " value=" + v;
  out += "\n";
  for (auto& sub : view->subviews()) dump(sub, depth + 1, out);
}
}  // namespace

std::string UIViewDump(const std::shared_ptr<UIView>& view) {
  std::string out;
  if (view) dump(view, 0, out);
  return out;
}

std::string UIViewControllerDump(const std::shared_ptr<UIViewController>& controller) {
  std::string out;
  for (auto c = controller; c;) {
    out += UIViewDump(c->viewIfLoaded());
    auto next = c->presentedViewController();
    if (!next || next == c) break;
    out += "presented " + next->className() + "\n";
    c = next;
  }
  return out;
}
