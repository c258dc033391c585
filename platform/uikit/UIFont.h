#pragma once
// Fonts of the interface and of text layers (see platform/cg/cg_font.h for
// how names are found). A UIFont is usable wherever text attributes take a
// font.
#include <memory>
#include <string>

#include "platform/cg/cg_font.h"

class UIFont : public CTFont {
 public:
  // Nullptr when no installed font or alias has the name.
  static std::shared_ptr<UIFont> fontWithName(const std::string& name, CGFloat size);
  static std::shared_ptr<UIFont> systemFontOfSize(CGFloat size);
  static std::shared_ptr<UIFont> boldSystemFontOfSize(CGFloat size);

  using CTFont::CTFont;
  std::shared_ptr<UIFont> fontWithSize(CGFloat size) const;
};
