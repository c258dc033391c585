// The live canvas: its layer table and commands, tiles shared between
// layers and snapshots, the composite and what an update recomposites,
// thumbnails, and pixels made for commands that ran before the device.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/im_log.h"
#include "platform/dispatch/run_loop.h"
#include "sk/sk_client.h"
#include "sk/sk_history.h"
#include "sk/sk_shader_rows.h"
#include "sk/sk_snapshot.h"
#include "tests/sk/sk_canvas_fixture.h"

namespace {

using sk_test::CanvasFixture;

struct Events {
  int layers_changed = 0;
  std::vector<uint16_t> layer_changed;
  static void on(void* user, sk_state_s*, sk_event_t event, uint32_t size, const void* payload) {
    auto* e = static_cast<Events*>(user);
    if (event == sk_event_layers_changed) ++e->layers_changed;
    if (event == sk_event_layer_changed && size == 2) e->layer_changed.push_back(*static_cast<const uint16_t*>(payload));
  }
};

class CanvasTest : public CanvasFixture {
 protected:
  void SetUp() override {
    attach(1536, 2048);
    sk_state_watch(s, Events::on, &events);
  }

  std::vector<uint32_t> ids() {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < canvas()->layers.size(); ++i) {
      EXPECT_EQ(layer(i)->index, i) << "layer " << i;
      out.push_back(layer(i)->id);
    }
    return out;
  }
  void duplicate(int32_t id, int32_t new_id) {
    cmd(sk::MessageData_canvasLayerDuplicate,
        [=](auto& b) { return sk::CreatecanvasLayerDuplicate(b, id, new_id).Union(); });
  }
  // An update, and the composite made as a frame reads it.
  void update() {
    sk_state_update(s);
    sk_state_composite(s);
    MTLWaitUntilIdle();
  }
  // The colour of composite cell j's first pixel, as rgba16 values.
  std::vector<uint16_t> first_pixel(size_t j) {
    auto px = composite_pixels(j);
    return {px[0], px[1], px[2], px[3]};
  }
  // Gives this participant a stroke in progress over cell 9, opaque green
  // at half opacity; the stage's pixels.
  std::vector<uint16_t> stage_green_on_cell_9() {
    sk_client_s* me = sk_state_get_client(s);
    std::vector<uint16_t> green(256 * 256 * 4);
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 65535;
    me->stage_tiles[9] = tile_with(green);
    sk_client_set_opacity(me, 0.5f);  // marks the stage's cells
    return green;
  }

  Events events;
};

TEST_F(CanvasTest, EveryLayerSitsAtItsIndexAndACopyLiesBelowItsSource) {
  EXPECT_EQ(ids(), (std::vector<uint32_t>{0}));
  add(1, 1);  // at the count: appended
  add(0, 2);
  add(3, 3);
  EXPECT_EQ(ids(), (std::vector<uint32_t>{2, 0, 1, 3}));
  duplicate(1, 4);
  duplicate(1, 5);  // the same source again
  duplicate(3, 6);  // a layer above the copies
  EXPECT_EQ(ids(), (std::vector<uint32_t>{2, 0, 4, 5, 1, 6, 3}));
  EXPECT_EQ(events.layers_changed, 6);
  update();
  cmd(sk::MessageData_canvasLayerDelete, [](auto& b) { return sk::CreatecanvasLayerDelete(b, 4).Union(); });
  EXPECT_EQ(ids(), (std::vector<uint32_t>{2, 0, 5, 1, 6, 3}));
  sk_rect_t dirty = canvas()->dirty;  // its pixels must leave the screen
  EXPECT_EQ(dirty.w, 1536.0f);
  EXPECT_EQ(dirty.h, 2048.0f);
}

// A peer's command that does not fit the layer table is dropped on every
// device before it reaches the history.
TEST_F(CanvasTest, ALayerBeyondTheTableIsDropped) {
  uint32_t count = sk_history_get_count(s->history);
  ImLogCapture log;
  add(2, 7);  // one layer: index 2 is above the count
  EXPECT_TRUE(log.contains("Dropping canvasLayerAdd from client 0: with an index above the layer count"));
  EXPECT_EQ(sk_history_get_count(s->history), count);
  for (int i = 1; i < static_cast<int>(sk_canvas_max_layers); ++i) add(0, 100 + i);
  EXPECT_EQ(canvas()->layers.size(), sk_canvas_max_layers);
  log.clear();
  duplicate(101, 99);
  EXPECT_TRUE(log.contains("beyond the most layers a canvas holds"));
  EXPECT_EQ(canvas()->layers.size(), sk_canvas_max_layers);
}

TEST_F(CanvasTest, AnUnknownLayerIdOnlyLogs) {
  using Table = std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>;
  const sk::Color4 red(1, 0, 0, 1);
  const std::vector<std::pair<sk::MessageData, Table>> cases = {
      {sk::MessageData_canvasLayerDelete, [](auto& b) { return sk::CreatecanvasLayerDelete(b, 0x7b).Union(); }},
      {sk::MessageData_canvasLayerDuplicate, [](auto& b) { return sk::CreatecanvasLayerDuplicate(b, 0x7b, 1).Union(); }},
      {sk::MessageData_canvasLayerFill, [&](auto& b) { return sk::CreatecanvasLayerFill(b, 0x7b, &red).Union(); }},
      {sk::MessageData_canvasLayerSetAlpha, [](auto& b) { return sk::CreatecanvasLayerSetAlpha(b, 0x7b, 0.5f).Union(); }},
      {sk::MessageData_canvasLayerSetBlend, [](auto& b) { return sk::CreatecanvasLayerSetBlend(b, 0x7b, 2).Union(); }},
      {sk::MessageData_canvasLayerSetName, [](auto& b) { return sk::CreatecanvasLayerSetNameDirect(b, 0x7b, "x").Union(); }},
      {sk::MessageData_canvasLayerSetVisible, [](auto& b) { return sk::CreatecanvasLayerSetVisible(b, 0x7b, false).Union(); }},
  };
  for (const auto& [type, table] : cases) {
    SCOPED_TRACE(sk__msg_type_name(type));
    ImLogCapture log;
    cmd(type, table);
    EXPECT_TRUE(log.contains("Layer id 7b not found"));
    EXPECT_EQ(ids(), (std::vector<uint32_t>{0}));
    const sk_layer_s* l = layer(0);
    EXPECT_TRUE(l->visible && l->alpha == 1.0f && l->blend == 0 && l->name.empty() && !l->tiles[0]);
  }
  EXPECT_EQ(events.layers_changed, 0);
}

TEST_F(CanvasTest, AbsentVisibleAndAlphaReadTrueAndOne) {
  cmd(sk::MessageData_canvasLayerSetVisible, [](auto& b) { return sk::CreatecanvasLayerSetVisible(b, 0, false).Union(); });
  cmd(sk::MessageData_canvasLayerSetAlpha, [](auto& b) { return sk::CreatecanvasLayerSetAlpha(b, 0, 0.25f).Union(); });
  EXPECT_FALSE(layer(0)->visible);
  EXPECT_EQ(layer(0)->alpha, 0.25f);
  cmd(sk::MessageData_canvasLayerSetVisible, [](auto& b) {
    sk::canvasLayerSetVisibleBuilder t(b);  // the layer id alone
    return t.Finish().Union();
  });
  cmd(sk::MessageData_canvasLayerSetAlpha, [](auto& b) {
    sk::canvasLayerSetAlphaBuilder t(b);
    return t.Finish().Union();
  });
  EXPECT_TRUE(layer(0)->visible);
  EXPECT_EQ(layer(0)->alpha, 1.0f);
}

TEST_F(CanvasTest, AFillSharesOneImageUntilACellIsWritten) {
  add(1, 1);
  fill(1, 0.5f, 0, 0, 0.5f);
  EXPECT_EQ(events.layer_changed, (std::vector<uint16_t>{1}));
  const std::vector<sk_tile_s*>& tiles = layer(1)->tiles;
  ASSERT_EQ(tiles.size(), 48u);
  sk_image_s* shared = tiles[0]->image;
  for (const sk_tile_s* t : tiles) ASSERT_EQ(t->image, shared);
  EXPECT_EQ(shared->ref_count, 48u);
  d->begin_updates();
  sk_image_s* own = sk_tile_get_image_write(tiles[7]);
  d->end_updates();
  EXPECT_NE(own, shared);
  EXPECT_EQ(shared->ref_count, 47u);
  update();
  EXPECT_EQ(first_pixel(7), (std::vector<uint16_t>{32768, 0, 0, 32768}));  // the copy holds the fill
  EXPECT_EQ(first_pixel(8), (std::vector<uint16_t>{32768, 0, 0, 32768}));
  size_t pooled = s->pool->tiles.size();
  fill(1, 0, 0, 0, 0);
  for (const sk_tile_s* t : tiles) ASSERT_EQ(t, nullptr);
  // The written cell and the last user of the shared image are pooled; the
  // other users of that image are released.
  EXPECT_EQ(s->pool->tiles.size(), pooled + 2);
  update();
  EXPECT_EQ(first_pixel(8), (std::vector<uint16_t>{0, 0, 0, 0}));
}

// After the first composite an update redraws only the cells the dirty
// rectangle touches.
TEST_F(CanvasTest, AnUpdateRecompositesOnlyDirtyCells) {
  update();
  ASSERT_EQ(canvas()->composite.size(), 48u);
  struct Case {
    sk_rect_t dirty;
    std::vector<size_t> cells;
  };
  const Case cases[] = {
      {{300, 520, 10, 10}, {2 * 6 + 1}},
      {{250, 250, 10, 10}, {0, 1, 6, 7}},     // where four cells meet
      {{1280, 1792, 256, 256}, {47}},        // the last cell exactly
      {{-50, 2000, 5000, 900}, {42, 43, 44, 45, 46, 47}},  // partly outside
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> before;
    for (const sk_tile_s* t : canvas()->composite) before.push_back(t->version);
    sk_canvas_add_dirty_rect(canvas(), c.dirty.x, c.dirty.y, c.dirty.w, c.dirty.h);
    update();
    std::vector<size_t> redrawn;
    for (size_t j = 0; j < 48; ++j)
      if (canvas()->composite[j]->version != before[j]) redrawn.push_back(j);
    EXPECT_EQ(redrawn, c.cells) << c.dirty.x << ", " << c.dirty.y;
  }
}

// A participant's stroke in progress shows over its layer; moving it to
// another layer or ending it redraws the cells it covers.
TEST_F(CanvasTest, AStageShowsOverItsLayerUntilItGoes) {
  add(1, 1);
  update();
  stage_green_on_cell_9();
  update();
  EXPECT_EQ(first_pixel(9), (std::vector<uint16_t>{0, 32768, 0, 32768}));
  cmd(sk::MessageData_clientSetLayer, [](auto& b) { return sk::CreateclientSetLayer(b, 7).Union(); });
  update();
  EXPECT_EQ(first_pixel(9), (std::vector<uint16_t>{0, 0, 0, 0}));  // no layer 7
  sk_client_s* me = sk_state_get_client(s);
  cmd(sk::MessageData_clientSetLayer, [](auto& b) { return sk::CreateclientSetLayer(b, 1).Union(); });
  update();
  EXPECT_EQ(first_pixel(9)[1], 32768);
  sk__client_release_stage(me);
  EXPECT_EQ(me->stage_tiles[9], nullptr);
  update();
  EXPECT_EQ(first_pixel(9), (std::vector<uint16_t>{0, 0, 0, 0}));
}

// A stroke in progress on an upper layer goes over what the layers below
// left in the cell (the first layer alone goes onto the cleared tile): the
// row kernels' blend of the stage over layer 0's fill.
TEST_F(CanvasTest, AStageOnAnUpperLayerGoesOverTheLayersBelow) {
  add(1, 1);
  fill(0, 1, 0, 0, 1);
  update();
  cmd(sk::MessageData_clientSetLayer, [](auto& b) { return sk::CreateclientSetLayer(b, 1).Union(); });
  const std::vector<uint16_t> green = stage_green_on_cell_9();
  update();
  std::vector<uint16_t> want = {65535, 0, 0, 65535};
  const uint16_t none[4] = {0, 0, 0, 0};
  sk__rgba16_over_staged(want.data(), none, green.data(), 1, 1.0f, 0.5f);
  EXPECT_NE(want, (std::vector<uint16_t>{0, 32768, 0, 32768}));
  EXPECT_EQ(first_pixel(9), want);
}

// Undoing a fill restores the pixels of a snapshot the history took: the
// snapshot shares the tiles' images and the later fill did not touch them.
TEST_F(CanvasTest, AnUndoneFillLeavesThroughASnapshotOrAReplay) {
  for (bool with_snapshot : {false, true}) {
    SCOPED_TRACE(with_snapshot);
    fill(0, 1, 0, 0, 1);
    sk__history_move_pendings(s->history, s->history->pending.front().sequence);
    if (with_snapshot) s->history->snapshots.push_back(sk_snapshot_create(s, sk_snapshot_flag_for_rollback));
    fill(0, 0, 0, 1, 1);
    update();
    EXPECT_EQ(first_pixel(30), (std::vector<uint16_t>{0, 0, 65535, 65535}));
    ImLogCapture log;
    ASSERT_TRUE(sk_state_undo(s));
    EXPECT_EQ(log.contains("Restoring snapshot"), with_snapshot);
    update();
    EXPECT_EQ(first_pixel(30), (std::vector<uint16_t>{65535, 0, 0, 65535}));
  }
}

void keep_thumbnail(void* user, sk_image_s* image) {
  auto* out = static_cast<std::vector<uint32_t>*>(user);
  uint8_t* bits = sk_image_get_bits(image);
  out->assign({sk_image_get_width(image), sk_image_get_height(image), sk_image_get_format(image), bits[0], bits[1],
               bits[2], bits[3]});
  delete[] bits;
}

TEST_F(CanvasTest, ThumbnailsAreTheCanvasReducedByTheLevel) {
  fill(0, 0, 0, 1, 1);  // opaque blue
  struct Case {
    uint32_t level, width, height;
  };
  for (Case c : {Case{0, 1536, 2048}, Case{3, 192, 256}, Case{8, 6, 8}}) {
    SCOPED_TRACE(c.level);
    std::vector<uint32_t> got;
    sk_canvas_get_thumbnail(canvas(), c.level, keep_thumbnail, &got);
    EXPECT_TRUE(got.empty());  // later, on the main thread
    ASSERT_TRUE(im_run_loop_run_until([&] { return !got.empty(); }, 30.0));
    EXPECT_EQ(got, (std::vector<uint32_t>{c.width, c.height, sk_format_rgba8, 255, 0, 0, 255}));  // B, G, R, A
  }
  EXPECT_DEATH(sk_canvas_get_thumbnail(canvas(), 9, keep_thumbnail, nullptr), "level <= 8");
}

TEST(CanvasThumbnail, ALevelMayNotReduceTheCanvasBelowOnePixel) {
  sk_state_s* s = sk_state_create(256, 4);
  auto mtl = MTLCreateSystemDefaultDevice();
  sk_device_set(s, mtl, mtl->newCommandQueue());
  EXPECT_DEATH(sk_canvas_get_thumbnail(s->canvas, 3, keep_thumbnail, nullptr), "w >= 2 && h >= 2");
  sk_state_destroy(s);
}

// Commands that ran before the device was attached have no pixels yet;
// attaching the device runs the history again to make them.
TEST(CanvasAttach, CommandsRunBeforeTheDeviceGetTheirPixels) {
  sk_state_s* s = sk_state_create(512, 512);
  s->builder.Clear();
  sk::Color4 red(1, 0, 0, 1);
  sk__state_run(s, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s->builder, 0, &red).Union());
  EXPECT_EQ(s->canvas->layers[0]->tiles[0], nullptr);
  sk_state_update(s);  // nothing to draw with: the composite is a grid of empty cells
  ASSERT_EQ(s->canvas->composite.size(), 4u);
  EXPECT_EQ(s->canvas->composite[0], nullptr);
  int calls = 0;
  sk_canvas_get_thumbnail(
      s->canvas, 1,
      [](void* user, sk_image_s* image) { *static_cast<int*>(user) += image ? 100 : 1; }, &calls);
  ASSERT_TRUE(im_run_loop_run_until([&] { return calls != 0; }, 10.0));
  EXPECT_EQ(calls, 1);  // once, without an image
  auto mtl = MTLCreateSystemDefaultDevice();
  sk_device_set(s, mtl, mtl->newCommandQueue());
  ASSERT_NE(s->canvas->layers[0]->tiles[3], nullptr);
  sk_state_update(s);
  uint8_t* bits = sk_image_get_bits(s->canvas->composite[3]->image);
  EXPECT_EQ(reinterpret_cast<uint16_t*>(bits)[0], 65535);
  delete[] bits;
  sk_state_destroy(s);
}

}  // namespace
