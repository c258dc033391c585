// The shell's hooks for the drawing screen: one set for the process.
#include "desktop/IMDesktopScreenHost.h"

IMDesktopScreenHost& IMDesktopScreenHost::shared() {
  static IMDesktopScreenHost host;
  return host;
}
