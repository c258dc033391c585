#pragma once
// What the panel picture tests share: layouts read from the test folder, a
// shown window holding a page-coloured host view, theme colours set a group
// of keys at a time, where a view's centre lies in window points, and a
// point as the " x,y" argument the Python checks read.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/test_support.h"
#include "util/UIColorAdditions.h"
#include "util/json_file.h"

namespace page_picture {

// Card layouts come from tests/panels/layouts.
inline void useTestLayouts() {
  IMPanelHost::resourceJson() = [](const std::string& layout) {
    return json_load_file((inkmoor_test::sourceDir() / "tests" / "panels" / "layouts" / layout).string());
  };
}

// A key window and, filling it, a host view in the page colour.
struct PageWindow {
  std::shared_ptr<UIWindow> window = UIWindow::make();
  std::shared_ptr<UIView> host;
  PageWindow() {
    window->makeKeyAndVisible();
    host = UIView::make(window->bounds());
    host->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
    window->addSubview(host);
  }
};

inline void setStyleColor(uint32_t rgb, std::initializer_list<const char*> keys) {
  for (auto* k : keys) IMStyle::setColor(color_from_rgb_hex(rgb), k);
}

inline CGPoint centreInWindow(const std::shared_ptr<UIView>& v) {
  CGRect r = v->convertRectToView(v->bounds(), nullptr);
  return {CGRectGetMidX(r), CGRectGetMidY(r)};
}

inline std::string pointArg(CGPoint p) {
  return " " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
}

}  // namespace page_picture
