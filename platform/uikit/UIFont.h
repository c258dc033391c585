#pragma once
// Fonts of the interface and of text layers (see platform/cg/cg_font.h for
// how names are found). A UIFont is usable wherever text attributes take a
// font.
#include <memory>
#include <string>
#include <vector>

#include "platform/cg/cg_font.h"

class UIFont : public CTFont {
 public:
  // Nullptr when no installed font or alias has the name.
  static std::shared_ptr<UIFont> fontWithName(const std::string& name, CGFloat size);
  static std::shared_ptr<UIFont> systemFontOfSize(CGFloat size);
  // The system face at a weight of the CSS scale (100 thin .. 900 black).
  static std::shared_ptr<UIFont> systemFontOfSize(CGFloat size, int weight);
  static std::shared_ptr<UIFont> boldSystemFontOfSize(CGFloat size);
  static std::shared_ptr<UIFont> italicSystemFontOfSize(CGFloat size);
  // Installed families (sorted) and a family's face names (see CTFont).
  static std::vector<std::string> familyNames() { return CTFont::familyNames(); }
  static std::vector<std::string> fontNamesForFamilyName(const std::string& family) {
    return CTFont::fontNamesForFamilyName(family);
  }

  using CTFont::CTFont;
  std::shared_ptr<UIFont> fontWithSize(CGFloat size) const;
};
