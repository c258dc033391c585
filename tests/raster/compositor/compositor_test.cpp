#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <vector>

#include "gpu/im.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLTexture.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/IMStageVector.h"
#include "raster/SketchLayerTile.h"
#include "raster/im_composite.h"
#include "tests/raster/compositor/compositor_fixture.h"

namespace {

constexpr uint32_t kW = 300, kH = 260;

class CompositorTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    comp.resize(CGSizeMake(kW, kH), 256);
    std::vector<uint8_t> grey(size_t(kW) * kH * 4, 77);
    gpu_texture_set_rect(comp.texture(), 0, 0, kW, kH, grey.data(), kW * 4);
  }
  std::unique_ptr<IMLayer> solid(uint32_t bgra, float opacity, int32_t blend = 0,
                                 CGRect rect = CGRectMake(0, 0, kW, kH)) {
    auto layer = std::make_unique<IMLayer>(CGSizeMake(kW, kH), 256);
    layer->setVisible(true);
    layer->setOpacity(opacity);
    layer->setBlendMode(blend);
    std::vector<uint32_t> px(size_t(rect.size.width) * size_t(rect.size.height), bgra);
    layer->setBits(px.data(), rect);
    return layer;
  }
  void redraw(std::vector<IMLayer*> layers, CGRect rect, float accumOpacity = 0,
              uint32_t accumLayer = 0) {
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("drawRect");
    EXPECT_TRUE(comp.update(uint32_t(layers.size()), layers.data(), rect, 0,
                            UIColor::colorWithRed(1, 0, 0, 1), accumLayer, accumOpacity, cmds));
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
  }
  std::vector<uint8_t> at(uint32_t x, uint32_t y) { return bgra(comp.texture(), x, y); }
  IMCompositor comp;
};

constexpr uint32_t kBlue = 0xff0000ffu, kRedHalf = 0x80800000u;

TEST_F(CompositorTest, RedrawIsSourceOverInsideTheDirtyRectangleOnly) {
  auto blue = solid(kBlue, 1), red = solid(0xffff0000u, 0.5f);
  redraw({blue.get(), red.get()}, CGRectMake(10, 10, 250, 100));  // crosses two tiles
  EXPECT_BGRA_NEAR(at(10, 10), 128, 0, 128, 255);
  EXPECT_BGRA_NEAR(at(259, 109), 128, 0, 128, 255);
  EXPECT_BGRA_NEAR(at(9, 10), 77, 77, 77, 77);
  EXPECT_BGRA_NEAR(at(260, 50), 77, 77, 77, 77);
  EXPECT_BGRA_NEAR(at(100, 110), 77, 77, 77, 77);
}

TEST_F(CompositorTest, SkippedLayersAndWhiteBackground) {
  auto blue = solid(kBlue, 1), hidden = solid(0xffff0000u, 1), clear = solid(0xffff0000u, 0);
  hidden->setVisible(false);
  redraw({blue.get(), hidden.get(), nullptr, clear.get()}, CGRectMake(0, 0, kW, kH));
  EXPECT_BGRA_NEAR(at(5, 5), 255, 0, 0, 255);
  auto half = solid(kRedHalf, 1, 0, CGRectMake(0, 0, 50, 50));
  redraw({half.get()}, CGRectMake(0, 0, kW, kH));
  EXPECT_BGRA_NEAR(at(10, 10), 127, 127, 255, 255);  // half red over white
  EXPECT_BGRA_NEAR(at(100, 100), 255, 255, 255, 255);
}

TEST_F(CompositorTest, OnLayerClipsToTheLayerBelow) {
  auto below = solid(kBlue, 1, 0, CGRectMake(0, 0, 20, 20));
  auto on = solid(0xffff0000u, 1, IMLayerBlendOn);
  redraw({below.get(), on.get()}, CGRectMake(0, 0, kW, kH));
  EXPECT_BGRA_NEAR(at(5, 5), 0, 0, 255, 255);
  EXPECT_BGRA_NEAR(at(50, 50), 255, 255, 255, 255);
  redraw({on.get()}, CGRectMake(0, 0, kW, kH));  // nothing below: nothing drawn
  EXPECT_BGRA_NEAR(at(50, 50), 255, 255, 255, 255);
}

TEST_F(CompositorTest, DirtyRectangleOutsideTheCanvasIsClipped) {
  auto blue = solid(kBlue, 1);
  redraw({blue.get()}, CGRectMake(-100, -100, 2000, 2000));
  EXPECT_BGRA_NEAR(at(0, 0), 255, 0, 0, 255);
  EXPECT_BGRA_NEAR(at(kW - 1, kH - 1), 255, 0, 0, 255);
}

TEST_F(CompositorTest, StageShowsAtActiveLayerOnlyWithOpacity) {
  auto base = solid(0xffffffffu, 1), top = solid(0, 1, 0, CGRectMake(0, 0, 1, 1));
  comp.stageVector()->drawRect(CGRectMake(0, 0, 40, 40), 1);
  redraw({base.get(), top.get()}, CGRectMake(0, 0, kW, kH), 0, 1);
  EXPECT_BGRA_NEAR(at(10, 10), 255, 255, 255, 255);  // opacity 0 draws no stage
  redraw({base.get(), top.get()}, CGRectMake(0, 0, kW, kH), 1, 1);
  EXPECT_BGRA_NEAR(at(10, 10), 0, 0, 255, 255);
  EXPECT_BGRA_NEAR(at(50, 10), 255, 255, 255, 255);
  // Applying gives the layer what the redraw showed.
  comp.applyBufferToLayer(*top, 0, UIColor::colorWithRed(1, 0, 0, 1), 1);
  comp.stage()->clear();
  redraw({base.get(), top.get()}, CGRectMake(0, 0, kW, kH), 1, 1);
  EXPECT_BGRA_NEAR(at(10, 10), 0, 0, 255, 255);
}

TEST_F(CompositorTest, ResizeWithSameSizeKeepsStageAndTexture) {
  std::shared_ptr<IMStage> stage = comp.stage();
  const gpu_texture tex = comp.texture();
  comp.resize(CGSizeMake(kW, kH), 128);
  EXPECT_EQ(comp.stage(), stage);
  EXPECT_EQ(comp.texture().id, tex.id);
  comp.resize(CGSizeMake(kW + 1, kH), 256);
  EXPECT_EQ(comp.size().width, kW + 1);
  // A new size brings a new stage; whoever still holds the old one keeps a live object.
  EXPECT_NE(comp.stage(), stage);
  stage->clear();
  EXPECT_EQ(stage->size().width, kW);
}

TEST_F(CompositorTest, SampleColor) {
  const uint8_t px[4] = {64, 64, 128, 128}, clear[4] = {0, 0, 0, 0}, edge[4] = {0, 255, 0, 255};
  gpu_texture_set_rect(comp.texture(), 3, 4, 1, 1, px, 4);
  gpu_texture_set_rect(comp.texture(), 5, 5, 1, 1, clear, 4);
  gpu_texture_set_rect(comp.texture(), kW - 1, 0, 1, 1, edge, 4);
  struct Case {
    CGPoint p;
    double r, g, b;
  } cases[] = {
      {CGPointMake(3.9, 4.2), 1.0, 0.5, 0.5},
      {CGPointMake(5, 5), 1, 1, 1},
      {CGPointMake(5000, -20), 0, 1, 0},
  };
  for (const Case& c : cases) {
    CGFloat r, g, b, a;
    ASSERT_TRUE(comp.sampleColorAt(c.p)->getRed(&r, &g, &b, &a));
    EXPECT_NEAR(r, c.r, 0.01) << c.p.x;
    EXPECT_NEAR(g, c.g, 0.01) << c.p.x;
    EXPECT_NEAR(b, c.b, 0.01) << c.p.x;
    EXPECT_EQ(a, 1.0);
  }
}

TEST_F(CompositorTest, FlattenIntoVisibleTargetKeepsItsPixelsUnderneath) {
  auto target = solid(kBlue, 1);
  target->getTileX(0, 0)->setTileId(9);
  auto red = solid(kRedHalf, 1, 0, CGRectMake(0, 0, 20, 20));
  IMLayer* layers[] = {red.get()};
  comp.composite(1, layers, *target, nullptr);
  MTLWaitUntilIdle();
  EXPECT_BGRA_NEAR(bgra(target->getTileX(0, 0)->gpuTexture(), 5, 5), 127, 0, 128, 255);
  EXPECT_BGRA_NEAR(bgra(target->getTileX(0, 0)->gpuTexture(), 50, 50), 255, 0, 0, 255);
  EXPECT_EQ(target->getTileX(0, 0)->tileId(), 0u);
}

// A redraw composites runs of plain layers in one draw per tile; every
// pixel must come out as drawing each layer on its own over the white
// background gives, for any worker count.
TEST_F(CompositorTest, LayerRunsGiveTheBytesOfOneDrawPerLayer) {
  const int32_t keys[] = {0, 1, 0, 2, 12, IMLayerBlendOn, 0, 21, 10, 16, 3, 0, 8, 0, 0, 15, 0, 6};
  const float opacities[] = {1, 0.8f, 0.35f, 1, 0.6f};
  std::mt19937 rng(7);
  std::vector<std::unique_ptr<IMLayer>> owned;
  std::vector<IMLayer*> layers;
  for (size_t i = 0; i < std::size(keys); ++i) {
    // Some layers cover only part of the canvas, so some tiles lack them.
    const CGRect rect = i % 3 == 2 ? CGRectMake(20, 30, 250, 90) : CGRectMake(0, 0, kW, kH);
    auto layer = std::make_unique<IMLayer>(CGSizeMake(kW, kH), 256);
    layer->setVisible(true);
    layer->setOpacity(opacities[i % std::size(opacities)]);
    layer->setBlendMode(keys[i]);
    std::vector<uint32_t> px(size_t(rect.size.width) * size_t(rect.size.height));
    for (uint32_t& p : px) {
      const uint32_t r = uint32_t(rng()), a = (r & 3) == 0 ? 255 : r >> 24;
      p = (a << 24) | ((r >> 8 & 255) * a / 255 << 16) | ((r >> 16 & 255) * a / 255 << 8) |
          ((r & 255) * a / 255);
    }
    layer->setBits(px.data(), rect);
    layers.push_back(layer.get());
    owned.push_back(std::move(layer));
  }

  gpu_texture_desc d;
  gpu_texture_get_desc(comp.texture(), &d);
  d.label = "one draw per layer";
  gpu_texture want = gpu_create_texture(&d);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("reference");
  gpu_render_desc rd;
  rd.color = want;
  rd.color_load = gpu_load_clear;
  rd.color_store = gpu_store_store;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  for (uint32_t ty = 0; ty < 2; ++ty)
    for (uint32_t tx = 0; tx < 2; ++tx) {
      const float x0 = float(tx * 256), y0 = float(ty * 256);
      gpu_render_set_scissor(enc, x0, y0, std::min(256.0f, kW - x0), std::min(256.0f, kH - y0));
      im_draw_quad_solid(enc, gpu_blend_none, x0, y0, 256, 256, 1, 1, 1, 1);
      for (size_t i = 0; i < layers.size(); ++i) {
        auto tile = layers[i]->getTileX(tx, ty);
        if (!tile) continue;
        int32_t blend = im_blend_to_shader(keys[i]);
        gpu_texture below{0};
        if (blend == 17) {
          auto under = layers[i - 1]->getTileX(tx, ty);
          if (!under) continue;
          below = under->gpuTexture();
          blend = 0;
        }
        im_composite_layer(enc, tile->gpuTexture(), below, blend, layers[i]->opacity(), x0, y0,
                           256, 256);
      }
    }
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  const std::vector<uint8_t> expected = read(want, 0, 0, kW, kH, 4);
  gpu_destroy_texture(want);

  for (unsigned workers : {1u, 0u}) {
    MTLSetWorkerCount(workers);
    redraw(layers, CGRectMake(0, 0, kW, kH));
    MTLSetWorkerCount(0);
    const std::vector<uint8_t> got = read(comp.texture(), 0, 0, kW, kH, 4);
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i) differing += got[i] != expected[i];
    EXPECT_EQ(differing, 0u) << workers << " workers";
  }
}

// Small redraws take the layers below the active one (all of them when the
// stage does not show) from composites kept per tile. Through edits of those layers (pixels written on the CPU and on
// the GPU, visibility, opacity, blend, order, the active layer moving) each
// small redraw must give the bytes of a whole redraw, which composites every
// layer afresh; so must one that the canvas texture may already hold.
TEST_F(CompositorTest, SmallRedrawsKeepTheBytesOfWholeRedrawsThroughLayerEdits) {
  std::mt19937 rng(11);
  auto pixels = [&rng](CGRect rect) {
    std::vector<uint32_t> px(size_t(rect.size.width) * size_t(rect.size.height));
    for (uint32_t& p : px) {
      const uint32_t r = uint32_t(rng()), a = (r & 3) == 0 ? 255 : r >> 24;
      p = (a << 24) | ((r >> 8 & 255) * a / 255 << 16) | ((r >> 16 & 255) * a / 255 << 8) |
          ((r & 255) * a / 255);
    }
    return px;
  };
  std::vector<std::unique_ptr<IMLayer>> owned;
  std::vector<IMLayer*> layers;
  for (int i = 0; i < 7; ++i) {
    owned.push_back(std::make_unique<IMLayer>(CGSizeMake(kW, kH), 256));
    owned.back()->setVisible(true);
    owned.back()->setOpacity(i == 2 ? 0.7f : 1.0f);
    const CGRect rect = CGRectMake(0, 0, kW, kH);
    owned.back()->setBits(pixels(rect).data(), rect);
    layers.push_back(owned.back().get());
  }
  IMCompositor whole;
  whole.resize(CGSizeMake(kW, kH), 256);
  uint32_t active = 5;
  const CGRect seam = CGRectMake(230, 200, 64, 50), corner = CGRectMake(10, 12, 40, 40);
  auto paint = [&](int i, CGRect rect) { layers[size_t(i)]->setBits(pixels(rect).data(), rect); };
  auto gpuWrite = [&](int i) {
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("edit");
    layers[size_t(i)]->getTileX(0, 0)->clearWithColor(UIColor::colorWithRed(0.2, 0.4, 0.6, 0.8), cmds);
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
  };
  // Work recorded in a command buffer that is committed only later runs
  // after the redraws made meanwhile.
  gpu_cmdbuf later = {0};
  auto recordLater = [&](int i, bool writes) {
    if (!later.id) later = gpu_cmdbuf_begin("later");
    const std::shared_ptr<SketchLayerTile> tile = layers[size_t(i)]->getTileX(0, 0);
    if (writes) {
      tile->clearWithColor(UIColor::colorWithRed(0.6, 0.2, 0.4, 0.9), later);
    } else {
      tile->gpuReadWith(later);
    }
  };
  auto commitLater = [&] {
    gpu_cmdbuf_commit(later);
    gpu_destroy_cmdbuf(later);
    later = gpu_cmdbuf{0};
  };
  auto flattenInto = [&](int i) {
    std::vector<IMLayer*> top = {layers[5], layers[6]};
    comp.composite(2, top.data(), *layers[size_t(i)], nullptr);
  };
  // With the stage showing (opacity > 0) the layers below the active one
  // come from the kept composites, without it all of them.
  float stageOpacity = 0;
  auto drawStage = [&] {
    for (IMCompositor* c : {&comp, &whole}) c->stageVector()->drawRect(CGRectMake(220, 190, 60, 50), 1);
    stageOpacity = 0.8f;
  };
  // Redraws that leave other bytes in the canvas texture than a small
  // redraw without the stage writes there.
  auto wholeWithStage = [&] {
    stageOpacity = 0.8f;
    redraw(layers, CGRectMake(0, 0, kW, kH), stageOpacity, active);
    stageOpacity = 0;
  };
  auto transformed = [&] {
    const auto empty = std::make_shared<IMGraphicsBuffer>(CGSizeMake(kW, kH), 0);
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("xform draw");
    comp.update(uint32_t(layers.size()), layers.data(), CGRectMake(0, 0, kW, kH), 2, empty,
                CATransform3DIdentity, false, false, 0, cmds);
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
  };
  auto failedRedraw = [&] {
    wholeWithStage();
    MTLFailNextCommandBuffer("lost");
    redraw(layers, seam, stageOpacity, active);
  };
  struct Step {
    const char* what;
    std::function<void()> edit;
    CGRect rect;
  };
  const std::vector<Step> steps = {
      {"first redraw", [] {}, seam},
      {"nothing changed", [] {}, seam},
      {"another part of the tiles", [] {}, CGRectMake(200, 150, 90, 80)},
      {"a corner", [] {}, corner},
      {"layer cleared on the GPU", [&] { gpuWrite(3); }, corner},
      {"layer painted on the CPU", [&] { paint(6, CGRectMake(240, 210, 20, 20)); }, seam},
      {"layer read by a buffer committed later", [&] { recordLater(2, false); }, seam},
      {"layer written in that buffer", [&] { recordLater(3, true); }, seam},
      {"that buffer committed", commitLater, seam},
      {"stage drawn", drawStage, seam},
      {"nothing changed under the stage", [] {}, seam},
      {"layer below painted on the CPU", [&] { paint(1, CGRectMake(240, 210, 20, 20)); }, seam},
      {"layer below flattened into", [&] { flattenInto(4); }, seam},
      {"layer below hidden", [&] { layers[2]->setVisible(false); }, seam},
      {"layer below shown", [&] { layers[2]->setVisible(true); }, seam},
      {"layer below less opaque", [&] { layers[0]->setOpacity(0.45f); }, seam},
      {"layer below blend", [&] { layers[3]->setBlendMode(2); }, seam},
      {"layer below clipped to the one under it", [&] { layers[4]->setBlendMode(IMLayerBlendOn); }, seam},
      {"layer under the clipped one painted", [&] { paint(3, CGRectMake(232, 205, 30, 30)); }, seam},
      {"layers below swapped", [&] { std::swap(layers[1], layers[2]); }, seam},
      {"active layer lower", [&] { active = 3; }, seam},
      {"active layer higher again", [&] { active = 6; }, corner},
      {"layer above painted", [&] { paint(6, CGRectMake(250, 210, 20, 20)); }, seam},
      {"layer below emptied", [&] { layers[1]->clear(); }, corner},
      {"stage hidden", [&] { stageOpacity = 0; }, seam},
      {"nothing changed again", [] {}, seam},
      {"the whole canvas redrawn with the stage", wholeWithStage, seam},
      {"beyond the part kept last, in blocks kept", [] {}, CGRectMake(224, 192, 76, 64)},
      {"the canvas drawn with a layer transformed", transformed, seam},
      {"a part inside the last", [] {}, seam},
      {"a redraw that failed", failedRedraw, seam},
  };
  for (const Step& step : steps) {
    step.edit();
    redraw(layers, step.rect, stageOpacity, active);
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("whole");
    whole.update(uint32_t(layers.size()), layers.data(), CGRectMake(0, 0, kW, kH), 0,
                 UIColor::colorWithRed(1, 0, 0, 1), active, stageOpacity, cmds);
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
    const std::vector<uint8_t> got = read(comp.texture(), 0, 0, kW, kH, 4);
    const std::vector<uint8_t> want = read(whole.texture(), 0, 0, kW, kH, 4);
    size_t differing = 0;
    const auto x0 = size_t(step.rect.origin.x), y0 = size_t(step.rect.origin.y);
    for (size_t y = y0; y < y0 + size_t(step.rect.size.height); ++y)
      for (size_t i = 4 * (y * kW + x0); i < 4 * (y * kW + x0 + size_t(step.rect.size.width)); ++i)
        differing += got[i] != want[i];
    EXPECT_EQ(differing, 0u) << step.what;
  }
}

// Each present leaves its drawable holding the canvas texture, whatever
// frames went to the other drawable meanwhile; a frame that failed (its
// drawable never got its pixels) is made good by a later one.
TEST_F(CompositorTest, EachPresentLeavesItsDrawableHoldingTheCanvas) {
  auto layer = solid(kBlue, 1);
  IMLayer* layers[] = {layer.get()};
  auto surface = std::make_shared<CAMetalLayer>();
  surface->setDevice(im_cocoa_device());
  surface->setDrawableSize(kW, kH);
  std::mt19937 rng(5);
  for (int frame = 0; frame < 10; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    const CGRect rect = CGRectMake(10 + 30 * frame, 20 + 17 * (frame % 3), 40, 30);
    const std::vector<uint32_t> px(40 * 30, 0xff000000u | (rng() & 0xffffffu));
    layer->setBits(px.data(), rect);
    const std::shared_ptr<CAMetalDrawable> drawable = surface->nextDrawable();
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("frame");
    comp.update(1, layers, rect, 0, UIColor::colorWithRed(1, 0, 0, 1), 0, 0, cmds);
    comp.presentToDrawable(drawable, cmds);
    const bool fails = frame == 4;
    if (fails) MTLFailNextCommandBuffer("lost");
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
    if (fails) continue;
    std::vector<uint8_t> shown(size_t(kW) * kH * 4);
    drawable->texture()->getBytes(shown.data(), kW * 4, MTLRegionMake2D(0, 0, kW, kH), 0);
    EXPECT_TRUE(shown == read(comp.texture(), 0, 0, kW, kH, 4));
  }
}

// Frames that redraw several parts each: a drawable that missed them gets
// every part of each write it lacks and nothing else. Pixels of a drawable outside what it lacks are marked beforehand and
// must stay marked; inside, the drawable must hold the canvas.
TEST_F(CompositorTest, ADrawableGetsEachPartItLacksAndNothingElse) {
  auto layer = solid(kBlue, 1);
  IMLayer* layers[] = {layer.get()};
  auto surface = std::make_shared<CAMetalLayer>();
  surface->setDevice(im_cocoa_device());
  surface->setDrawableSize(kW, kH);
  struct Frame {
    std::vector<CGRect> parts;
  } frames[] = {
      {{CGRectMake(0, 0, kW, kH)}},
      {{CGRectMake(5, 6, 20, 10), CGRectMake(200, 150, 30, 40)}},                     // apart
      {{CGRectMake(40, 40, 50, 20), CGRectMake(60, 50, 50, 30), CGRectMake(0, 0, 1, 1)}},  // overlapping, a corner
      {{CGRectMake(kW - 12, kH - 9, 12, 9), CGRectMake(100, 200, 8, 60)}},            // at the far edges
      {{CGRectMake(150, 10, 40, 40)}},                                                 // one part: a plain write
      {{CGRectMake(10, 120, 30, 30), CGRectMake(250, 20, 20, 20)}},
  };
  std::mt19937 rng(17);
  std::vector<CGRect> written;  // each frame's parts, in order
  std::vector<size_t> ends;     // where each frame's parts end in `written`
  std::map<const MTLTexture*, size_t> presented;  // a drawable's texture: the frame it last showed
  std::deque<std::shared_ptr<CAMetalDrawable>> held;
  const std::vector<uint8_t> mark(size_t(kW) * kH * 4, 0x5a);
  for (size_t f = 0; f < std::size(frames); ++f) {
    SCOPED_TRACE(testing::Message() << "frame " << f);
    for (const CGRect& p : frames[f].parts) {
      const std::vector<uint32_t> px(size_t(p.size.width * p.size.height), 0xff000000u | (rng() & 0xffffffu));
      layer->setBits(px.data(), p);
    }
    const std::shared_ptr<CAMetalDrawable> drawable = surface->nextDrawable();
    // A drawable presented before lacks the parts of the frames since; the
    // rest of it is marked, to see it is not drawn.
    const auto seen = presented.find(drawable->texture().get());
    const size_t lacksFrom = seen == presented.end() ? 0 : ends[seen->second];
    if (seen != presented.end())
      drawable->texture()->replaceRegion(MTLRegionMake2D(0, 0, kW, kH), 0, mark.data(), kW * 4);
    presented[drawable->texture().get()] = f;
    held.push_back(drawable);  // the two shown last stay held, so three take turns
    if (held.size() > 2) held.pop_front();
    written.insert(written.end(), frames[f].parts.begin(), frames[f].parts.end());
    ends.push_back(written.size());
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("frame");
    comp.update(1, layers, std::span<const CGRect>(frames[f].parts), 0, UIColor::colorWithRed(1, 0, 0, 1), 0, 0,
                cmds);
    comp.presentToDrawable(drawable, cmds);
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
    std::vector<uint8_t> shown(size_t(kW) * kH * 4);
    drawable->texture()->getBytes(shown.data(), kW * 4, MTLRegionMake2D(0, 0, kW, kH), 0);
    const std::vector<uint8_t> canvas = read(comp.texture(), 0, 0, kW, kH, 4);
    size_t wrong = 0;
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        bool lacked = false;
        for (size_t i = lacksFrom; i < written.size(); ++i)
          lacked = lacked || CGRectContainsPoint(written[i], CGPointMake(x + 0.5, y + 0.5));
        const size_t at = (size_t(y) * kW + x) * 4;
        const uint8_t* want = lacked ? &canvas[at] : &mark[at];
        wrong += !std::equal(want, want + 4, &shown[at]);
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
  EXPECT_EQ(presented.size(), 3u);
}

// A drawable of another size is cleared and gets the whole canvas texture
// drawn over it, resampled: the bytes the same draw gives a texture.
TEST_F(CompositorTest, ADrawableOfAnotherSizeGetsTheWholeCanvasDrawnOverIt) {
  std::mt19937 rng(9);
  std::vector<uint8_t> texels(size_t(kW) * kH * 4);
  for (uint8_t& b : texels) b = uint8_t(rng());
  gpu_texture_set_rect(comp.texture(), 0, 0, kW, kH, texels.data(), kW * 4);
  constexpr uint32_t w = kW / 2 + 7, h = kH / 2;
  auto surface = std::make_shared<CAMetalLayer>();
  surface->setDevice(im_cocoa_device());
  surface->setDrawableSize(w, h);
  gpu_texture_desc d;
  gpu_texture_get_desc(comp.texture(), &d);
  d.dims_x = w;
  d.dims_y = h;
  d.render_target = true;
  const gpu_texture want = gpu_create_texture(&d);
  const std::shared_ptr<CAMetalDrawable> drawable = surface->nextDrawable();
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("frame");
  comp.presentToDrawable(drawable, cmds);
  im_draw_texture_over(cmds, "want", comp.texture(), want, true, nullptr);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  std::vector<uint8_t> shown(size_t(w) * h * 4);
  drawable->texture()->getBytes(shown.data(), w * 4, MTLRegionMake2D(0, 0, w, h), 0);
  EXPECT_TRUE(shown == read(want, 0, 0, w, h, 4));
  gpu_destroy_texture(want);
}

TEST_F(CompositorTest, PresentWithoutDrawableStops) {
  EXPECT_DEATH(comp.presentToDrawable(nullptr, gpu_cmdbuf{0}), "drawable != nil");
}

}  // namespace
