#pragma once
// A readable dump of a view tree for tests and debugging: one line per
// view, indented by depth, with its class, frame in window coordinates
// (x y w h, rounded to 0.1), "hidden" when hidden, its text and value.
//
//   UIWindow (0 0 400 400)
//     UILabel (20 20 200 30) text="Hello"
//     UISlider (20 60 200 34) value=0.600000
#include <memory>
#include <string>

class UIView;
class UIViewController;

std::string UIViewDump(const std::shared_ptr<UIView>& view);
// The controller's view tree, then what it presents (each presented
// controller's tree under a "presented" line).
std::string UIViewControllerDump(const std::shared_ptr<UIViewController>& controller);
