#include "platform/uikit/UIFont.h"

std::shared_ptr<UIFont> UIFont::fontWithName(const std::string& name, CGFloat size) {
  auto face = CTFont::resolve(name);
  if (!face) return nullptr;
  return std::make_shared<UIFont>(name, *face, size);
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(CGFloat size) {
  return std::make_shared<UIFont>(CTFont::systemFamily(), Face{CTFont::systemFamily(), 400, false}, size);
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(CGFloat size, int weight) {
  return std::make_shared<UIFont>(CTFont::systemFamily(), Face{CTFont::systemFamily(), weight, false}, size);
}

std::shared_ptr<UIFont> UIFont::italicSystemFontOfSize(CGFloat size) {
  return std::make_shared<UIFont>(std::string(CTFont::systemFamily()) + "-Italic",
                                  Face{CTFont::systemFamily(), 400, true}, size);
}

std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(CGFloat size) {
  return std::make_shared<UIFont>(std::string(CTFont::systemFamily()) + "-Bold",
                                  Face{CTFont::systemFamily(), 700, false}, size);
}

std::shared_ptr<UIFont> UIFont::fontWithSize(CGFloat size) const {
  return std::make_shared<UIFont>(fontName(), face(), size);
}
