#pragma once
// Views of the live-session screens finding the controller that presents
// for them: the first view controller up the responder chain.
#include <memory>

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

// The first view controller met walking the responder chain up from
// `view`; null when the chain ends without one (or for a null view).
std::shared_ptr<UIViewController> parentViewController(const std::shared_ptr<UIView>& view);
