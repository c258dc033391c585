// Pictures of the canvas for the rest of the program: the flattened
// drawing (upright, or turned like the view), a preview of it, layer
// thumbnails and the PNG sent to the photo library. All GPU work runs on
// the main thread; callers on other threads wait for it there.
#include <algorithm>
#include <cmath>

#include "canvas/SketchView.h"
#include "canvas/SketchViewHost.h"
#include "gpu/im.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_color.h"
#include "platform/cg/cg_image.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "raster/IMCompositor.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "util/image.h"
#include "documents/stats/SketchStats.h"

namespace {

// Premultiplied linear light to premultiplied gamma, in place.
void convert_linear_to_gamma(IMGraphicsBuffer& buffer) {
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("flatten convert");
  gpu_encoder enc = gpu_compute_begin(cmds);
  gpu_buffer bits = buffer.gpuBuffer();
  // Source and destination are the same buffer. Alpha has to be divided out before the gamma
  // curve, which is not linear: with the sRGB curve, 0.25 at alpha 0.5 is colour 0.5, becomes
  // about 0.74 and is stored as about 0.37, while the curve applied straight to 0.25 would give
  // about 0.54.
  im_compute_convert(enc, bits, bits, uint32_t(im_convert_unpremult_linear) | uint32_t(im_convert_premult_gamma));
  gpu_compute_end(enc);
  gpu_destroy_encoder(enc);
  gpu_cmdbuf_commit(cmds);
  // The buffer is told of the command buffer that wrote to it while that handle is still valid, so
  // this must stay ahead of the destroy.
  buffer.gpuAccessedWith(cmds);
  gpu_destroy_cmdbuf(cmds);
}

}  // namespace

std::shared_ptr<UIImage> SketchView::getSaveImageAutoRotated(bool autoRotate, bool transparent, float extraRotation) {
  std::shared_ptr<UIImage> image;
  // shared_from_this needs the view to be owned by a shared_ptr already, so this cannot be called
  // from its constructor.
  std::weak_ptr<SketchView> weak = std::static_pointer_cast<SketchView>(shared_from_this());
  // The call waits for the block, so the block can capture locals by reference and fill in
  // `image`; it stays null when the view or its first layer is gone.
  dispatch_sync(dispatch_get_main_queue(), [&] {
    const auto view = weak.lock();
    if (!view || !_layers[0]) return;
    CGAffineTransform t = autoRotate ? transform() : CGAffineTransformIdentity;
    if (extraRotation != 0) t = CGAffineTransformRotate(t, extraRotation);
    // The angle, in radians, only helps to choose the orientation code; the composite below is
    // always drawn unrotated.
    const int code = transform_orientation_code(t);
    const bool srgb = im_color_space_is_srgb();
    const uint64_t options = IMGraphicsBufferOptionShaderWrite | (srgb ? IMGraphicsBufferOptionSRGB : 0);
    auto buffer = std::make_shared<IMGraphicsBuffer>(_canvasSize, options);
    const CGRect whole = CGRectMake(0, 0, _canvasSize.width, _canvasSize.height);
    _compositor->composite(kLayerSlots, _layerList.data(), whole, 0, UIColor::clearColor(), 0, 0, buffer,
                           transparent ? UIColor::clearColor() : UIColor::whiteColor(), false);
    // Only the transparent sRGB case is converted; over white, or in another colour space, the
    // composite is used as it comes.
    if (transparent && srgb) convert_linear_to_gamma(*buffer);
    const CGContextRef context = buffer->lock();
    // The image is made between lock and unlock, while the pixels can be read through the context;
    // they are not changed, hence the false below.
    image = bitmap_context_oriented(context, code);
    buffer->unlockModified(false);
  });
  return image;
}

std::shared_ptr<UIImage> SketchView::getSavePreview(bool transparent, float size, bool rotated) {
  const auto image = getSaveImageAutoRotated(rotated, transparent);
  if (!image || !image->CGImage()) return nullptr;
  const double w = double(CGImageGetWidth(image->CGImage())), h = double(CGImageGetHeight(image->CGImage()));
  // The longer side becomes `size`: 2048 x 1024 at 512 gives 0.25, so 512 x 256. Smaller drawings
  // are scaled up in the same way.
  const double factor = double(size) / std::max(w, h);
  // The floor of 1 keeps very narrow drawings valid: 4000 x 2 at 256 would round the height from
  // 0.128 to 0.
  const size_t pw = size_t(std::max(1.0, std::round(w * factor))), ph = size_t(std::max(1.0, std::round(h * factor)));
  CGContextRef context = CGBitmapContextCreate(nullptr, pw, ph, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaPremultipliedLast);
  if (!context) return nullptr;
  const CGRect all = CGRectMake(0, 0, CGFloat(pw), CGFloat(ph));
  CGContextSetRGBFillColor(context, 1, 1, 1, 1);
  CGContextFillRect(context, all);
  // Drawn over the white and under the drawing, so that the pattern shows through wherever the
  // drawing is transparent.
  if (transparent) CGContextDrawImage(context, all, checkerboard_image_create(uint32_t(pw), uint32_t(ph)));
  CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
  CGContextDrawImage(context, all, image->CGImage());
  // The CGImage was drawn without its orientation, so that is put back here; otherwise a rotated
  // preview would appear unturned.
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(context), 1, image->imageOrientation());
}

void SketchView::exportToPhotosWithTransparency(bool transparent) {
  const auto image = getSaveImageAutoRotated(true, transparent);
  const NSAny png = image ? UIImagePNGRepresentation(image) : NSAny();
  // A missing image and a failed encoding both end up here as nil and share one alert.
  if (png.isNil()) {
    SketchViewHost::showAlert("Problem exporting", "The drawing could not be encoded.");
    return;
  }
  // The completion block captures nothing, so it does not depend on the view still being there
  // when it runs.
  UIPhotoLibrary::sharedPhotoLibrary()->saveImageData(png.bytes(), "public.png",
                                                      [](bool, const NSErrorPtr& error) {
    if (error) {
      SketchViewHost::showAlert("Problem exporting", error->localizedDescription());
    } else {
      SketchViewHost::showAlert("Exported", "Your sketch has been exported to your photos library.");
    }
  });
}

std::shared_ptr<UIImage> SketchView::thumbnailForLayer(uint32_t index, CGSize size) {
  const auto layer = getLayer(index);
  if (!layer) return nullptr;
  // The layer's thumbnail serves as a cache: `size` counts only when there is none yet, and later
  // calls get the stored one whatever size they ask for.
  if (!layer->thumbnail()) {
    auto thumb = layer->createImageWithSize(size, true, true);
    if (!thumb) return nullptr;
    layer->setThumbnail(thumb);
    // Posted after the thumbnail is stored, so an observer that calls back into this method finds
    // it and does not start another round.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        IMLayerLayerThumbChangeNotification, NSAny(),
        NSAny::dictionary({{"thumb", NSAny::object(thumb)}, {"layer", NSAny(int64_t(index))}}));
  }
  // The view's orientation is applied on each call and not stored, so turning the canvas needs no
  // new thumbnail.
  return UIImage::imageWithCGImage(layer->thumbnail()->CGImage(), 1, UIImageOrientation(currentOrientation()));
}

// A missing layer gives 0, the same as a fully transparent one; callers that must tell them apart
// need getLayer.
float SketchView::getOpacityForLayer(uint32_t index) const {
  const auto layer = getLayer(index);
  return layer ? layer->opacity() : 0;
}

bool SketchView::getVisibleForLayer(uint32_t index) const {
  const auto layer = getLayer(index);
  return layer && layer->visible();
}

NSAny SketchView::getStats() const { return NSAny::data(_stats->saveToData()); }
