#include "platform/uikit/UIPopoverContainerLook.h"

UIPopoverContainerLook& UIPopoverContainerLook::defaultLook() {
  static UIPopoverContainerLook look;
  return look;
}
