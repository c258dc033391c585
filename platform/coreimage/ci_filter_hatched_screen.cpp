// "CIHatchedScreen": the halftone screen of ci_filter_dot_screen.cpp with
// lines, and crossing lines for tones darker than mid-grey.
#include "platform/coreimage/ci_builtins.h"

namespace ci_hatched_screen {

NSAny attributes() { return ci_screen_attributes("CIHatchedScreen", "Hatched Screen"); }

CIImageRef output(const CIFilter& f) { return ci_screen_output(f, 2); }

}  // namespace ci_hatched_screen

extern const CIBuiltin ci_filter_hatched_screen = {"CIHatchedScreen", ci_hatched_screen::attributes, ci_hatched_screen::output, nullptr, 0};
