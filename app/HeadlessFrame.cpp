#include "app/HeadlessFrame.h"

#include <filesystem>

#include "gpu/gpu_metal.h"
#include "gpu/im_cocoa.h"
#include "platform/metal/CAMetalLayer.h"
#include "raster/IMCompositor.h"
#include "util/paths.h"

bool headless_frame_save_png(IMCompositor& comp, uint32_t count, IMLayer* const* layers,
                             const std::shared_ptr<UIColor>& accumColor, uint32_t accumLayer,
                             float accumOpacity, const std::string& pngPath) {
  const CGSize size = comp.size();
  auto surface = std::make_shared<CAMetalLayer>();
  surface->setDevice(im_cocoa_device());
  surface->setDrawableSize(size_t(size.width), size_t(size.height));
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("drawRect");
  comp.update(count, layers, CGRectMake(0, 0, size.width, size.height), 0, accumColor, accumLayer,
              accumOpacity, cmds);
  comp.presentToDrawable(surface->nextDrawable(), cmds);
  gpu_cmdbuf_commit(cmds);
  gpu_cmdbuf_wait(cmds);
  gpu_destroy_cmdbuf(cmds);
  return surface->saveLastPresentedPNG(pngPath);
}

std::string headless_frame_documents_path(const std::string& name) {
  const std::filesystem::path docs = documents_directory_path();
  std::error_code ec;
  std::filesystem::create_directories(docs, ec);
  return (docs / name).string();
}
