#pragma once
// The engine's image jobs that produce pixel buffers and textures: the
// pattern tools of the pattern editor and the stamp brush, and an image
// turned into an IMGraphicsBuffer. Main thread only; the pattern tools
// commit their work without waiting (the returned texture is valid for GPU
// work queued after it).
#include <memory>

#include "raster/IMGraphicsBuffer.h"
#include "raster/IMTexture.h"

class UIImage;

// The histogram-equalised pattern; without the platform's image-processing
// filters (this device) the input itself.
std::shared_ptr<IMTexture> im_pattern_equalize(const std::shared_ptr<IMTexture>& texture);
// Bit 0 mirrors the columns, bit 1 the rows.
std::shared_ptr<IMTexture> im_pattern_flip(const std::shared_ptr<IMTexture>& texture, uint32_t flags);
// Reseeds the C library generator with the time in seconds; successive
// calls take different offsets even within one second.
std::shared_ptr<IMTexture> im_pattern_make_seamless(const std::shared_ptr<IMTexture>& texture);
// The gray pattern of the image with brightness, contrast and inversion
// applied; nil for a nil image.
std::shared_ptr<IMTexture> im_pattern_prep(const std::shared_ptr<UIImage>& image, bool invert, float brightness,
                                           float contrast);
// Contrast factor of im_pattern_prep: 1 + 0.75 · contrast below 0, else 1 + contrast.
float im_pattern_contrast_factor(float contrast);

// The image (scaled down to the largest texture side when larger) in a new
// 8-bit colour buffer; with `gpu`, in a new mipmapped texture instead, or
// nil when that texture cannot be made.
std::shared_ptr<IMGraphicsBuffer> im_buffer_from_image(const std::shared_ptr<UIImage>& image, bool gpu);
