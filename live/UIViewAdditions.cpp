// The responder-chain walk behind parentViewController.
#include "live/UIViewAdditions.h"

std::shared_ptr<UIViewController> parentViewController(const std::shared_ptr<UIView>& view) {
  std::shared_ptr<UIResponder> r = view;
  while (r) {
    if (auto c = std::dynamic_pointer_cast<UIViewController>(r)) return c;
    // Stepping up only after the test makes the nearest controller win over any container further
    // up the chain.
    r = r->nextResponder();
  }
  return nullptr;
}
