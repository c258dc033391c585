#pragma once
// What the panel picture tests share: theme colours set a group of keys at a
// time, where a view's centre lies in window points, and a point as the
// " x,y" argument the Python checks read.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "panels/IMStyle.h"
#include "platform/uikit/UIView.h"
#include "util/UIColorAdditions.h"

namespace page_picture {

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
