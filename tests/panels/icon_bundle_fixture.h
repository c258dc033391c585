/*
 * Draws four tab icons at three scales into a temporary folder, adds an English string table and
 * then points the process-wide main bundle at that folder. The constructor writes each file before
 * it switches the bundle path, and the destructor switches the path back before the folder member
 * is destroyed. Because the path is global, one object should be alive at a time, and it must
 * outlive the code that looks up its icons or labels.
 */
#pragma once
// A bundle folder of small black-on-clear tab icons (at scales 1, 2 and 3)
// and a Localizable table, made the main bundle while the object lives.
#include <cmath>
#include <fstream>
#include <string>

#include "platform/cg/cg_context.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "tests/support/test_support.h"

namespace inkmoor_test {

class IconBundle {
 public:
  IconBundle() {
    for (int scale = 1; scale <= 3; ++scale) {
      std::string suffix = scale == 1 ? "" : "@" + std::to_string(scale) + "x";
      draw("stroke" + suffix, scale, [](CGContextRef c) {
        CGContextSetLineWidth(c, 3);
        CGContextMoveToPoint(c, 3, 19);
        CGContextAddQuadCurveToPoint(c, 6, 3, 19, 3);
        CGContextStrokePath(c);
      });
      draw("shape" + suffix, scale, [](CGContextRef c) {
        CGContextSetLineWidth(c, 2);
        CGContextStrokeEllipseInRect(c, CGRectMake(3, 3, 16, 16));
      });
      draw("texture" + suffix, scale, [](CGContextRef c) {
        for (int y = 0; y < 3; ++y) {
          // Dots start at 3, 9 and 15 and are 4 wide, so the last ends at 19 and leaves the same
          // margin of 3 on both sides of the 22 point square.
          for (int x = 0; x < 3; ++x) CGContextFillEllipseInRect(c, CGRectMake(3 + 6 * x, 3 + 6 * y, 4, 4));
        }
      });
      draw("dynamics" + suffix, scale, [](CGContextRef c) {
        CGContextFillRect(c, CGRectMake(3, 13, 4, 6));
        CGContextFillRect(c, CGRectMake(9, 8, 4, 11));
        CGContextFillRect(c, CGRectMake(15, 3, 4, 16));
      });
    }
    std::filesystem::create_directories(dir_ / "en.lproj");
    // Key and value differ on purpose, so a test can tell a localised label from the raw name.
    std::ofstream(dir_ / "en.lproj" / "Localizable.strings") << "\"Dynamics\" = \"Dynamic\";\n";
    NSBundle::setMainBundlePath(dir_.path().string());
  }
  ~IconBundle() { NSBundle::setMainBundlePath(""); }
  // A copy would reset the global bundle path when it died, while the first object was still in
  // use.
  IconBundle(const IconBundle&) = delete;
  IconBundle& operator=(const IconBundle&) = delete;

 private:
  template <class Draw>
  void draw(const std::string& name, int scale, Draw paint) {
    // The size is in points and the scale multiplies it: at scale 3 the PNG is 66 pixels square.
    // Passing false for opaque keeps the background clear.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(22, 22), false, scale);
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSetStrokeColorWithColor(c, UIColor::blackColor()->CGColor());
    CGContextSetFillColorWithColor(c, UIColor::blackColor()->CGColor());
    paint(c);
    // The image has to be taken before the context ends, since ending it removes the current
    // context.
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ns_data_write_to_file(UIImagePNGRepresentation(image), (dir_ / (name + ".png")).string(), true);
  }
  TempDir dir_;
};

}  // namespace inkmoor_test
