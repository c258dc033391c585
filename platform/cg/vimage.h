#pragma once
// The 8-bit four-channel image operations of the platform's acceleration
// library the system uses: reflections and quarter turns of buffers.
#include <cstddef>
#include <cstdint>

struct vImage_Buffer {
  void* data = nullptr;
  size_t height = 0;
  size_t width = 0;
  size_t rowBytes = 0;
};

using vImage_Error = long;
using vImage_Flags = uint32_t;
inline constexpr vImage_Error kvImageNoError = 0;
inline constexpr vImage_Error kvImageInvalidParameter = -21772;
inline constexpr vImage_Error kvImageBufferSizeMismatch = -21766;
inline constexpr vImage_Flags kvImageNoFlags = 0;

enum : uint8_t {
  kRotate0DegreesClockwise = 0,
  kRotate90DegreesClockwise = 3,
  kRotate180DegreesClockwise = 2,
  kRotate270DegreesClockwise = 1,
  kRotate0DegreesCounterClockwise = 0,
  kRotate90DegreesCounterClockwise = 1,
  kRotate180DegreesCounterClockwise = 2,
  kRotate270DegreesCounterClockwise = 3,
};

// Top row to bottom. `src` and `dest` may be the same buffer.
vImage_Error vImageVerticalReflect_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, vImage_Flags flags);
// Left column to right. `src` and `dest` may be the same buffer.
vImage_Error vImageHorizontalReflect_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, vImage_Flags flags);
// Turns by `rotationConstant` quarter turns counter-clockwise (0..3). For
// one and three quarters `dest` is height × width; buffers must differ.
// `backColor` is unused (every destination pixel has a source).
vImage_Error vImageRotate90_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, uint8_t rotationConstant,
                                     const uint8_t backColor[4], vImage_Flags flags);
