#pragma once
// A state with the software Metal device attached, and the layer commands a
// participant sends, for tests of the canvas on the GPU.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/metal.h"
#include "sk/sk_canvas.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_image.h"
#include "sk/sk_layer.h"
#include "sk/sk_pool.h"
#include "sk/sk_render.h"
#include "sk/sk_state.h"
#include "sk/sk_tile.h"

namespace sk_test {

class CanvasFixture : public ::testing::Test {
 protected:
  void attach(uint32_t width, uint32_t height) {
    s = sk_state_create(width, height);
    auto mtl = MTLCreateSystemDefaultDevice();
    sk_device_set(s, mtl, mtl->newCommandQueue());
    d = static_cast<sk_device_metal*>(sk_state_get_device(s));
  }
  void TearDown() override {
    MTLWaitUntilIdle();
    sk_state_destroy(s);
  }

  sk_canvas_s* canvas() { return s->canvas; }
  sk_layer_s* layer(size_t i) { return s->canvas->layers.at(i); }

  // Runs a layer command the way this device's own builders do.
  void cmd(sk::MessageData type, const std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>& table) {
    s->builder.Clear();
    sk__state_run(s, type, table(s->builder));
  }
  void add(uint16_t index, int32_t id) {
    cmd(sk::MessageData_canvasLayerAdd, [=](auto& b) { return sk::CreatecanvasLayerAdd(b, index, id).Union(); });
  }
  void fill(int32_t id, float r, float g, float b, float a) {
    cmd(sk::MessageData_canvasLayerFill, [=](auto& fb) {
      sk::Color4 c(r, g, b, a);
      return sk::CreatecanvasLayerFill(fb, id, &c).Union();
    });
  }

  // A pooled tile holding the given rgba16 pixels (256 x 256 x 4 values).
  sk_tile_s* tile_with(const std::vector<uint16_t>& px) {
    sk_tile_s* tile = sk_pool_get_tile(s->pool);
    gpu_texture_get_native(tile->image->tex)->replaceRegion(MTLRegionMake2D(0, 0, 256, 256), 0, px.data(), 256 * 8);
    tile->image->needs_clear = false;
    return tile;
  }

  // The composite after an update, as a frame reads it: cell j's rgba16
  // values.
  std::vector<uint16_t> composite_pixels(size_t j) {
    sk_state_composite(s);
    uint8_t* bits = sk_image_get_bits(s->canvas->composite.at(j)->image);
    std::vector<uint16_t> out(256 * 256 * 4);
    std::memcpy(out.data(), bits, out.size() * 2);
    delete[] bits;
    return out;
  }

  // Draws the engine's picture on a w x h screen cleared to `clear` and
  // saves it as PNG.
  bool save_screen(uint32_t w, uint32_t h, const std::string& path, MTLClearColor clear = {}) {
    auto layer = std::make_shared<CAMetalLayer>();
    layer->setDevice(d->device);
    layer->setDrawableSize(w, h);
    auto drawable = layer->nextDrawable();
    auto cmds = d->commandQueue->commandBuffer();
    MTLRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = drawable->texture();
    pass.colorAttachments[0].loadAction = MTLLoadActionClear;
    pass.colorAttachments[0].clearColor = clear;
    auto encoder = cmds->renderCommandEncoderWithDescriptor(pass);
    sk_render_s* target = sk_render_create_(d, encoder, w, h);
    sk_state_render(s, target);
    release(target);
    encoder->endEncoding();
    cmds->presentDrawable(drawable);
    cmds->commit();
    cmds->waitUntilCompleted();
    return layer->saveLastPresentedPNG(path);
  }

  sk_state_s* s = nullptr;
  sk_device_metal* d = nullptr;
};

}  // namespace sk_test
