#pragma once
// Plain values and enumerations of the software GPU: sizes, regions,
// pixel formats, storage modes and the fixed-function settings.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// ---- geometry of transfers and dispatches ----
struct MTLOrigin {
  size_t x = 0, y = 0, z = 0;
};
struct MTLSize {
  size_t width = 0, height = 0, depth = 0;
};
struct MTLRegion {
  MTLOrigin origin;
  MTLSize size;
};
inline MTLOrigin MTLOriginMake(size_t x, size_t y, size_t z) { return {x, y, z}; }
inline MTLSize MTLSizeMake(size_t w, size_t h, size_t d) { return {w, h, d}; }
inline MTLRegion MTLRegionMake2D(size_t x, size_t y, size_t w, size_t h) {
  return {{x, y, 0}, {w, h, 1}};
}

struct MTLClearColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
};
inline MTLClearColor MTLClearColorMake(double r, double g, double b, double a) {
  return {r, g, b, a};
}

struct MTLScissorRect {
  size_t x = 0, y = 0, width = 0, height = 0;
};
struct MTLViewport {
  double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
};

// ---- pixel formats ----
enum MTLPixelFormat : uint32_t {
  MTLPixelFormatInvalid = 0,
  MTLPixelFormatR8Unorm,
  MTLPixelFormatR16Unorm,
  MTLPixelFormatR16Float,
  MTLPixelFormatR32Float,
  MTLPixelFormatBGRA8Unorm,       // bytes in memory: B, G, R, A
  MTLPixelFormatBGRA8Unorm_sRGB,  // same bytes, sRGB-encoded colour
  MTLPixelFormatRGBA8Unorm,       // bytes in memory: R, G, B, A
  MTLPixelFormatRGBA16Float,
  MTLPixelFormatRGBA16Unorm,
  MTLPixelFormatStencil8,
  MTLPixelFormatDepth32Float_Stencil8,
};

// Bytes of one pixel (one sample) as CPU transfers see it; 0 for Invalid.
// Depth32Float_Stencil8 reports 8 (it lives in private storage only).
size_t MTLPixelFormatBytesPerPixel(MTLPixelFormat format);
bool MTLPixelFormatIsSRGB(MTLPixelFormat format);
bool MTLPixelFormatIsDepthStencil(MTLPixelFormat format);

// ---- resources ----
enum MTLStorageMode : uint32_t {
  MTLStorageModeShared = 0,
  MTLStorageModePrivate = 2,
  MTLStorageModeMemoryless = 3,
};
// Resource options carry the storage mode (other option bits are ignored).
using MTLResourceOptions = uint32_t;
constexpr MTLResourceOptions MTLResourceStorageModeShared = 0;
constexpr MTLResourceOptions MTLResourceStorageModePrivate = 2u << 4;
constexpr MTLResourceOptions MTLResourceStorageModeMemoryless = 3u << 4;
constexpr MTLResourceOptions MTLResourceCPUCacheModeDefaultCache = 0;

enum MTLTextureType : uint32_t {
  MTLTextureType2D = 2,
  MTLTextureType2DMultisample = 4,
};

using MTLTextureUsage = uint32_t;
constexpr MTLTextureUsage MTLTextureUsageUnknown = 0;
constexpr MTLTextureUsage MTLTextureUsageShaderRead = 1;
constexpr MTLTextureUsage MTLTextureUsageShaderWrite = 2;
constexpr MTLTextureUsage MTLTextureUsageRenderTarget = 4;

// ---- samplers ----
enum MTLSamplerMinMagFilter : uint32_t {
  MTLSamplerMinMagFilterNearest = 0,
  MTLSamplerMinMagFilterLinear = 1,
};
enum MTLSamplerMipFilter : uint32_t {
  MTLSamplerMipFilterNotMipmapped = 0,
  MTLSamplerMipFilterNearest = 1,
  MTLSamplerMipFilterLinear = 2,
};
enum MTLSamplerAddressMode : uint32_t {
  MTLSamplerAddressModeClampToEdge = 0,
  MTLSamplerAddressModeRepeat = 2,
  MTLSamplerAddressModeClampToZero = 4,
};

// ---- render state ----
enum MTLLoadAction : uint32_t {
  MTLLoadActionDontCare = 0,
  MTLLoadActionLoad = 1,
  MTLLoadActionClear = 2,
};
enum MTLStoreAction : uint32_t {
  MTLStoreActionDontCare = 0,
  MTLStoreActionStore = 1,
  MTLStoreActionMultisampleResolve = 2,
};
enum MTLPrimitiveType : uint32_t {
  MTLPrimitiveTypePoint = 0,
  MTLPrimitiveTypeLine = 1,
  MTLPrimitiveTypeLineStrip = 2,
  MTLPrimitiveTypeTriangle = 3,
  MTLPrimitiveTypeTriangleStrip = 4,
};
enum MTLIndexType : uint32_t {
  MTLIndexTypeUInt16 = 0,
  MTLIndexTypeUInt32 = 1,
};
// Numeric values are relied on: the GPU layer maps its own value v to 2 - v.
enum MTLCullMode : uint32_t {
  MTLCullModeNone = 0,
  MTLCullModeFront = 1,
  MTLCullModeBack = 2,
};
// Winding as seen on the target (y down): clockwise is the default front.
enum MTLWinding : uint32_t {
  MTLWindingClockwise = 0,
  MTLWindingCounterClockwise = 1,
};

enum MTLBlendFactor : uint32_t {
  MTLBlendFactorZero = 0,
  MTLBlendFactorOne,
  MTLBlendFactorSourceColor,
  MTLBlendFactorOneMinusSourceColor,
  MTLBlendFactorSourceAlpha,
  MTLBlendFactorOneMinusSourceAlpha,
  MTLBlendFactorDestinationColor,
  MTLBlendFactorOneMinusDestinationColor,
  MTLBlendFactorDestinationAlpha,
  MTLBlendFactorOneMinusDestinationAlpha,
};
enum MTLBlendOperation : uint32_t {
  MTLBlendOperationAdd = 0,
  MTLBlendOperationSubtract,
  MTLBlendOperationReverseSubtract,
  MTLBlendOperationMin,
  MTLBlendOperationMax,
};
using MTLColorWriteMask = uint32_t;
constexpr MTLColorWriteMask MTLColorWriteMaskNone = 0;
constexpr MTLColorWriteMask MTLColorWriteMaskRed = 8;
constexpr MTLColorWriteMask MTLColorWriteMaskGreen = 4;
constexpr MTLColorWriteMask MTLColorWriteMaskBlue = 2;
constexpr MTLColorWriteMask MTLColorWriteMaskAlpha = 1;
constexpr MTLColorWriteMask MTLColorWriteMaskAll = 15;

enum MTLCompareFunction : uint32_t {
  MTLCompareFunctionNever = 0,
  MTLCompareFunctionLess,
  MTLCompareFunctionEqual,
  MTLCompareFunctionLessEqual,
  MTLCompareFunctionGreater,
  MTLCompareFunctionNotEqual,
  MTLCompareFunctionGreaterEqual,
  MTLCompareFunctionAlways,
};
enum MTLStencilOperation : uint32_t {
  MTLStencilOperationKeep = 0,
  MTLStencilOperationZero,
  MTLStencilOperationReplace,
  MTLStencilOperationIncrementClamp,
  MTLStencilOperationDecrementClamp,
  MTLStencilOperationInvert,
  MTLStencilOperationIncrementWrap,
  MTLStencilOperationDecrementWrap,
};

// ---- vertex descriptors ----
enum MTLVertexFormat : uint32_t {
  MTLVertexFormatInvalid = 0,
  MTLVertexFormatUChar4Normalized,
  MTLVertexFormatFloat,
  MTLVertexFormatFloat2,
  MTLVertexFormatFloat3,
  MTLVertexFormatFloat4,
};
enum MTLVertexStepFunction : uint32_t {
  MTLVertexStepFunctionConstant = 0,
  MTLVertexStepFunctionPerVertex = 1,
  MTLVertexStepFunctionPerInstance = 2,
};

// ---- functions ----
enum MTLFunctionType : uint32_t {
  MTLFunctionTypeVertex = 1,
  MTLFunctionTypeFragment = 2,
  MTLFunctionTypeKernel = 3,
};
enum MTLDataType : uint32_t {
  MTLDataTypeInt = 29,
  MTLDataTypeBool = 53,
};

// ---- command buffers ----
enum MTLCommandBufferStatus : uint32_t {
  MTLCommandBufferStatusNotEnqueued = 0,
  MTLCommandBufferStatusEnqueued = 1,
  MTLCommandBufferStatusCommitted = 2,
  MTLCommandBufferStatusScheduled = 3,
  MTLCommandBufferStatusCompleted = 4,
  MTLCommandBufferStatusError = 5,
};

// Errors are reported as a description text (empty: no error), the text the
// platform's error object would print.
struct MTLError {
  std::string description;
};

enum MTLFeatureSet : uint32_t {
  MTLFeatureSet_iOS_GPUFamily1_v1 = 0,
  MTLFeatureSet_iOS_GPUFamily2_v1 = 1,
  MTLFeatureSet_iOS_GPUFamily3_v1 = 4,
};
