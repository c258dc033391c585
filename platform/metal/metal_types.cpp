#include "platform/metal/metal_types.h"

size_t MTLPixelFormatBytesPerPixel(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatR8Unorm:
    case MTLPixelFormatStencil8:
      return 1;
    case MTLPixelFormatR16Unorm:
    case MTLPixelFormatR16Float:
      return 2;
    case MTLPixelFormatR32Float:
    case MTLPixelFormatBGRA8Unorm:
    case MTLPixelFormatBGRA8Unorm_sRGB:
    case MTLPixelFormatRGBA8Unorm:
      return 4;
    case MTLPixelFormatRGBA16Float:
    case MTLPixelFormatRGBA16Unorm:
    case MTLPixelFormatDepth32Float_Stencil8:
      return 8;
    case MTLPixelFormatInvalid:
      break;
  }
  return 0;
}

bool MTLPixelFormatIsSRGB(MTLPixelFormat format) { return format == MTLPixelFormatBGRA8Unorm_sRGB; }

bool MTLPixelFormatIsDepthStencil(MTLPixelFormat format) {
  return format == MTLPixelFormatStencil8 || format == MTLPixelFormatDepth32Float_Stencil8;
}
