// "CILineScreen": the halftone screen of ci_filter_dot_screen.cpp with
// lines as wide as the tone is dark.
#include "platform/coreimage/ci_builtins.h"

namespace ci_line_screen {

NSAny attributes() { return ci_screen_attributes("CILineScreen", "Line Screen"); }

CIImageRef output(const CIFilter& f) { return ci_screen_output(f, 1); }

}  // namespace ci_line_screen

extern const CIBuiltin ci_filter_line_screen = {"CILineScreen", ci_line_screen::attributes, ci_line_screen::output, nullptr, 0};
