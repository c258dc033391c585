// A peer's stroke on two devices fed the same command bytes, one updating
// after every move and one only when the stroke is committed: the layers
// must come out byte for byte the same, and without taper what the first
// device showed during the stroke is what the layer gets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/metal/metal.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_canvas.h"
#include "sk/sk_client.h"
#include "sk/sk_history.h"
#include "sk/sk_image.h"
#include "sk/sk_layer.h"
#include "sk/sk_pool.h"
#include "sk/sk_state.h"
#include "sk/sk_stroke.h"
#include "sk/sk_tile.h"
#include "tests/sk/sk_participant_cases.h"
#include "tests/sk/sk_stroke_fixture.h"

namespace {

using sk_test::Bytes;
using Pixels = std::vector<uint16_t>;

struct Device {
  sk_state_s* s;

  explicit Device(uint32_t width = 768, uint32_t height = 512) : s(sk_state_create(width, height)) {
    auto mtl = MTLCreateSystemDefaultDevice();
    sk_device_set(s, mtl, mtl->newCommandQueue());
  }
  ~Device() {
    MTLWaitUntilIdle();
    sk_state_destroy(s);
  }
  void feed(const Bytes& m) {
    int64_t r = sk_state_command_run(s, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote);
    ASSERT_GE(r, -1);
  }
  // Each cell's pixels (empty where there is no tile).
  static std::vector<Pixels> read(const std::vector<sk_tile_s*>& tiles) {
    std::vector<Pixels> out;
    for (const sk_tile_s* t : tiles) {
      Pixels px;
      if (t) {
        uint8_t* bits = sk_image_get_bits(t->image);
        px.resize(256 * 256 * 4);
        std::memcpy(px.data(), bits, px.size() * 2);
        delete[] bits;
      }
      out.push_back(std::move(px));
    }
    return out;
  }
  std::vector<Pixels> layer() { return read(s->canvas->layers.at(0)->tiles); }
  // The composite as a frame reads it.
  std::vector<Pixels> composite() {
    sk_state_composite(s);
    return read(s->canvas->composite);
  }
};

Bytes mirror(sk_client_id_t id, uint8_t mode, float x, float y) {
  return sk_test::message(sk::MessageData_clientSetMirror, id,
                          [=](auto& b) { return sk::CreateclientSetMirror(b, mode, x, y).Union(); });
}
Bytes param(const char (&code)[5], float value) { return sk_test::set_param(2, sk_code(code), value); }

// Every layer's cells, then the composite's.
std::vector<Pixels> picture(Device& d) {
  std::vector<Pixels> out;
  for (sk_layer_s* layer : d.s->canvas->layers) {
    std::vector<Pixels> cells = Device::read(layer->tiles);
    out.insert(out.end(), cells.begin(), cells.end());
  }
  std::vector<Pixels> cells = d.composite();
  out.insert(out.end(), cells.begin(), cells.end());
  return out;
}

Bytes fill(float r, uint64_t undo_id) {
  return sk_test::message(
      sk::MessageData_canvasLayerFill, 2,
      [r](auto& b) {
        sk::Color4 color(r, 0.5f, 1 - r, 0.75f);
        return sk::CreatecanvasLayerFill(b, 0, &color).Union();
      },
      1.0, undo_id);
}

Bytes duplicate(int32_t id, uint64_t undo_id) {
  return sk_test::message(
      sk::MessageData_canvasLayerDuplicate, 2,
      [id](auto& b) { return sk::CreatecanvasLayerDuplicate(b, 0, id).Union(); }, 1.0, undo_id);
}

// The stroke as a move of its first point, then moves of seven; with
// predictions each move but the last ends in three predicted points that
// the next move replaces (the first one's stand in for the second point).
std::vector<Bytes> moves(bool predictions, float shift = 0) {
  std::vector<sk_point_t> pts = sk_test::wave(230);
  for (sk_point_t& p : pts) p.pos_x += shift, p.pos_y += shift / 2;
  std::vector<Bytes> out;
  for (size_t i = 0, n = 1; i < pts.size(); i += n, n = 7) {
    std::vector<sk_point_t> run(pts.begin() + i, pts.begin() + std::min(i + n, pts.size()));
    if (predictions && i + n < pts.size()) {
      sk_point_t last = run.back();
      for (int k = 1; k <= 3; ++k) {
        sk_point_t p = last;
        p.pos_x += 5.0f * k;
        p.pos_y -= 9.0f * k;
        p.time += k * sk_test::kPointStep;
        p.flags = sk_point_flag_predicted;
        run.push_back(p);
      }
    }
    out.push_back(sk_test::stroke_move(2, run));
  }
  return out;
}

size_t max_difference(const std::vector<Pixels>& a, const std::vector<Pixels>& b) {
  size_t worst = 0;
  for (size_t j = 0; j < a.size(); ++j) {
    if (a[j].size() != b[j].size()) return 65535;
    for (size_t k = 0; k < a[j].size(); ++k) worst = std::max<size_t>(worst, std::abs(int(a[j][k]) - int(b[j][k])));
  }
  return worst;
}

struct StrokeCase {
  const char* name;
  std::vector<Bytes> settings;
  bool predictions, taper;
};

std::vector<StrokeCase> stroke_cases() {
  return {
      {"jitters and scatter",
       {sk_test::set_size(2, 16), param("jang", 0.6f), param("jsiz", 0.5f), param("jflo", 0.5f), param("scat", 1)},
       false, false},
      {"smoothing and tapers",
       {sk_test::set_size(2, 6), param("smoo", 0.2f), param("tain", 0.2f), param("taou", 0.25f), param("tsiz", 0.8f),
        param("tflo", 0.6f), param("psiz", 0.5f), param("pflo", 0.3f), param("vsiz", 0.3f)},
       false, true},
      {"both mirrors", {sk_test::set_size(2, 10), mirror(2, 3, 700, 480), param("jsiz", 0.3f)}, false, false},
      {"radial mirror", {sk_test::set_size(2, 10), mirror(2, 4, 5, 0), param("scat", 0.5f)}, false, false},
      {"predicted points",
       {sk_test::set_size(2, 12), param("smoo", 0.1f), param("flow", 0.4f), param("vsiz", 0.8f)},
       true, false},
      // Records of 16 stamps (128 pixels at a spacing of 8): the stroke
      // spans several, and later updates resume past the first.
      {"wide brush", {sk_test::set_size(2, 64), param("flow", 0.5f)}, false, false},
      {"turned square nib",
       {sk_test::set_size(2, 14), sk_test::set_texture(2, sk_code("nib "), sk_test::rect_shape(1, 1)),
        param("angl", 30)},
       false, false},
  };
}

TEST(StrokePeers, TheLayerDoesNotDependOnHowOftenADeviceUpdated) {
  uint64_t undo_id = 0x20001;
  for (const StrokeCase& c : stroke_cases()) {
    SCOPED_TRACE(c.name);
    Device live, late;
    for (Device* d : {&live, &late}) {
      d->feed(sk_test::client_add(2));
      for (const Bytes& m : c.settings) d->feed(m);
      d->feed(sk_test::stroke_begin(2));
    }
    for (const Bytes& m : moves(c.predictions)) {
      live.feed(m);
      sk_state_update(live.s);
      late.feed(m);
    }
    std::vector<Pixels> shown = live.composite();
    for (Device* d : {&live, &late}) {
      d->feed(sk_test::stroke_end(2, undo_id));
      sk_state_update(d->s);
    }
    ++undo_id;
    std::vector<Pixels> a = live.layer(), b = late.layer();
    size_t drawn = 0;
    for (size_t j = 0; j < a.size(); ++j) {
      drawn += !a[j].empty();
      EXPECT_TRUE(a[j] == b[j]) << "cell " << j;
    }
    EXPECT_GE(drawn, 3u);
    if (!c.taper) {
      EXPECT_LE(max_difference(shown, live.composite()), 1u);
    }
  }
}

// A stroke from a live session, run off the canvas's right edge: an update
// part way remade only part of a stage cell, drawing under a scissor, and
// where a stamp began left of the scissor one pixel of the layer came out
// a step apart from that of a device that drew the stroke in one update.
TEST(StrokePeers, AStrokeOffTheCanvasEdgeEndsTheSameWhateverTheUpdates) {
  const float points[][3] = {  // x, y, pressure; a point every kPointStep
      {976, 900, 0.299877912f}, {989.4375, 906.9375, 0.310622722f}, {1002.875, 913.9375, 0.321367532f},
      {1016.0625, 920.9375, 0.332112342f}, {1029.0625, 927.9375, 0.342857152f}, {1041.75, 934.875, 0.353357762f},
      {1054.0625, 941.875, 0.364102572f}, {1066, 948.875, 0.374847382f}, {1077.375, 955.875, 0.385592192f},
      {1088.3125, 962.8125, 0.396337003f}, {1098.75, 969.8125, 0.407081813f}, {1108.625, 976.8125, 0.417826623f},
      {1118.0625, 983.8125, 0.428571433f}, {1127, 990.8125, 0.439072043f}, {1135.4375, 997.75, 0.449816853f},
      {1143.5, 1004.75, 0.460561663f}, {1151.25, 1011.75, 0.471306473f}, {1158.6875, 1018.75, 0.482051283f},
      {1165.9375, 1025.6875, 0.492796093f}, {1173.0625, 1032.6875, 0.503540933f},
      {1180.125, 1039.6875, 0.514285743f}, {1187.1875, 1046.6875, 0.524786353f},
      {1194.4375, 1053.6875, 0.535531163f}, {1201.875, 1060.625, 0.546275973f}, {1209.5625, 1067.625, 0.557020783f},
      {1217.5625, 1074.625, 0.567765594f}, {1226, 1081.625, 0.578510404f}, {1234.875, 1088.5625, 0.589255214f},
      {1244.25, 1095.5625, 0.600000024f}, {1254.125, 1102.5625, 0.610500634f}, {1264.5, 1109.5625, 0.621245444f},
      {1275.375, 1116.5625, 0.631990254f}, {1286.75, 1123.5, 0.642735064f}, {1298.5625, 1130.5, 0.653479874f},
      {1310.875, 1137.5, 0.664224684f}, {1323.5, 1144.5, 0.674969494f}, {1336.5, 1151.4375, 0.685714304f},
      {1349.6875, 1158.4375, 0.696214914f}, {1363.0625, 1165.4375, 0.706959724f},
      {1376.5625, 1172.4375, 0.717704535f}, {1390.0625, 1179.375, 0.728449345f}, {1403.4375, 1186.375, 0.739194155f},
      {1416.6875, 1193.375, 0.749938965f}, {1429.75, 1200.375, 0.760683775f}, {1442.4375, 1207.375, 0.771428585f},
      {1454.8125, 1214.3125, 0.781929195f}, {1466.75, 1221.3125, 0.792674005f}, {1478.1875, 1228.3125, 0.803418815f},
      {1489.1875, 1235.3125, 0.814163625f}, {1499.6875, 1242.25, 0.824908435f}, {1509.625, 1249.25, 0.835653245f},
      {1519.0625, 1256.25, 0.846398056f}, {1528, 1263.25, 0.857142866f}, {1536.5, 1270.25, 0.867643476f},
      {1544.625, 1277.1875, 0.878388286f}, {1552.375, 1284.1875, 0.889133096f}, {1559.875, 1291.1875, 0.899877906f}};
  std::vector<sk_point_t> pts;
  for (const auto& p : points) {
    pts.push_back(sk_test::pt(p[0], p[1], static_cast<double>(pts.size()) * sk_test::kPointStep));
    pts.back().pressure = p[2];
  }
  const Bytes colour = sk_test::message(sk::MessageData_clientSetColor, 2, [](auto& b) {
    sk::Color3 c(0.012f, 0.537f, 0.675f);
    return sk::CreateclientSetColor(b, &c).Union();
  });
  Device live(1536, 2048), late(1536, 2048);
  for (Device* d : {&live, &late}) {
    for (const Bytes& m : {sk_test::client_add(2), colour, sk_test::set_size(2, 34), sk_test::stroke_begin(2)}) d->feed(m);
  }
  size_t at = 0;
  for (size_t n : {16, 16, 8, 16, 1}) {  // the moves as they reached the devices
    const Bytes m = sk_test::stroke_move(2, std::vector<sk_point_t>(pts.begin() + at, pts.begin() + at + n));
    at += n;
    live.feed(m);
    sk_state_update(live.s);
    late.feed(m);
  }
  for (Device* d : {&live, &late}) {
    d->feed(sk_test::stroke_end(2, 0x20001));
    sk_state_update(d->s);
  }
  const std::vector<Pixels> a = live.layer(), b = late.layer();
  for (size_t j = 0; j < a.size(); ++j) EXPECT_TRUE(a[j] == b[j]) << "cell " << j;
}

// The end of a stroke puts on the layer, and composites again, only the part
// of each cell its stage may hold drawing in: the stage must be clear
// everywhere else (mirror copies, predictions replaced, tapers), and the
// composite must come out as a whole recomposite makes it.
TEST(StrokePeers, TheEndDrawsOnlyWhereTheStageHoldsDrawing) {
  uint64_t undo_id = 0x20001;
  for (const StrokeCase& c : stroke_cases()) {
    SCOPED_TRACE(c.name);
    Device d;
    d.feed(sk_test::client_add(2));
    for (const Bytes& m : c.settings) d.feed(m);
    for (int k = 0; k < 2; ++k) {  // over an empty layer, then over the first stroke's tiles
      d.feed(sk_test::stroke_begin(2));
      for (const Bytes& m : moves(c.predictions || k == 1)) {
        d.feed(m);
        sk_state_update(d.s);
      }
      sk_client_s* peer = sk__state_find_client(d.s, 2);
      ASSERT_NE(peer, nullptr);
      sk_stroke_predict_clear(peer->stroke);
      d.s->device->begin_updates();
      sk__client_stroke_update(peer, true);
      d.s->device->end_updates(nullptr, nullptr);
      size_t inside = 0, outside = 0;
      for (size_t j = 0; j < peer->stage_tiles.size(); ++j) {
        if (!peer->stage_tiles[j]) continue;
        const sk_rect_t part = sk__client_stage_part(peer, j);
        const Pixels px = Device::read({peer->stage_tiles[j]}).front();
        for (size_t y = 0; y < 256; ++y)
          for (size_t x = 0; x < 256; ++x) {
            const bool in = x >= part.x && x < part.x + part.w && y >= part.y && y < part.y + part.h;
            const uint16_t* p = &px[(y * 256 + x) * 4];
            const bool clear = (p[0] | p[1] | p[2] | p[3]) == 0;
            (in ? inside : outside) += !clear;
          }
      }
      EXPECT_GT(inside, 1000u) << "stroke " << k;
      EXPECT_EQ(outside, 0u) << "stroke " << k;
      d.feed(sk_test::stroke_end(2, undo_id++));
      sk_state_update(d.s);
      const std::vector<Pixels> shown = d.composite();
      sk_canvas_add_dirty_all(d.s->canvas);
      sk_state_update(d.s);
      const std::vector<Pixels> whole = d.composite();
      for (size_t j = 0; j < shown.size(); ++j) {
        EXPECT_TRUE(shown[j] == whole[j]) << "stroke " << k << ", cell " << j;
      }
    }
  }
}

// A cell's stage pixels, all 0 where the participant holds no stage tile.
Pixels stage_cell(sk_client_s* peer, size_t j) {
  return peer->stage_tiles[j] ? Device::read({peer->stage_tiles[j]}).front() : Pixels(256 * 256 * 4, 0);
}

// An update makes the stage again, and composites again, only where its
// pixels change. After every update of a device updating after each move,
// the stage must equal that of a device drawing the stroke so far in one
// update, and the composite what a whole recomposite makes of it.
TEST(StrokePeers, EachUpdateRedrawsAllItChanges) {
  std::vector<StrokeCase> cases = stroke_cases();
  cases.push_back({"pixel tool", {sk_test::set_tool(2, sk_tool_mode_pixel), sk_test::set_size(2, 12)}, true, false});
  for (const StrokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> fed = {sk_test::client_add(2)};
    fed.insert(fed.end(), c.settings.begin(), c.settings.end());
    fed.push_back(sk_test::stroke_begin(2));
    Device live;
    for (const Bytes& m : fed) live.feed(m);
    const std::vector<Bytes> runs = moves(c.predictions);
    for (size_t k = 0; k < runs.size(); ++k) {
      fed.push_back(runs[k]);
      live.feed(runs[k]);
      sk_state_update(live.s);
      const std::vector<Pixels> shown = live.composite();
      if (k % 4 == 1) {  // a device per update would cost the test more than it finds
        Device once;
        for (const Bytes& m : fed) once.feed(m);
        sk_state_update(once.s);
        sk_client_s *a = sk__state_find_client(live.s, 2), *b = sk__state_find_client(once.s, 2);
        for (size_t j = 0; j < a->stage_tiles.size(); ++j) {
          EXPECT_TRUE(stage_cell(a, j) == stage_cell(b, j)) << "move " << k << ", cell " << j;
        }
      }
      sk_canvas_add_dirty_all(live.s->canvas);
      sk_state_update(live.s);
      const std::vector<Pixels> whole = live.composite();
      for (size_t j = 0; j < shown.size(); ++j) {
        EXPECT_TRUE(shown[j] == whole[j]) << "move " << k << ", cell " << j;
      }
    }
  }
}

// The composite is made when it is read, for every update since the last
// read at once. A device reading it only now and then (every third command,
// over two strokes on a filled layer, their ends and an undo) must show,
// byte for byte, what a device reading it after every update shows.
TEST(StrokePeers, TheCompositeReadNowAndThenIsTheOneReadAfterEachUpdate) {
  for (const StrokeCase& c : stroke_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> fed = {sk_test::client_add(2), fill(0.3f, 0x20001)};
    fed.insert(fed.end(), c.settings.begin(), c.settings.end());
    for (int k = 0; k < 2; ++k) {  // the second stroke partly over the first
      fed.push_back(sk_test::stroke_begin(2));
      for (const Bytes& m : moves(c.predictions, 37.0f * static_cast<float>(k))) fed.push_back(m);
      fed.push_back(sk_test::stroke_end(2, 0x20002 + k));
    }
    fed.push_back(sk_test::undo(2, 0x20002));
    Device each, seldom;
    size_t compared = 0;
    for (size_t i = 0; i < fed.size(); ++i) {
      for (Device* d : {&each, &seldom}) {
        d->feed(fed[i]);
        sk_state_update(d->s);
      }
      const std::vector<Pixels> shown = each.composite();
      if (i % 3 != 2 && i + 1 < fed.size()) continue;
      const std::vector<Pixels> read = seldom.composite();
      for (size_t j = 0; j < shown.size(); ++j) {
        EXPECT_TRUE(shown[j] == read[j]) << "command " << i << ", cell " << j;
      }
      ++compared;
    }
    EXPECT_GE(compared, 10u);
  }
}

// Pixels of the pooled tiles that are not clear, outside the part each
// image says it held and inside it.
struct Held {
  size_t outside = 0, inside = 0;
};

Held pooled_pixels(Device& d) {
  Held out;
  for (sk_tile_s* t : d.s->pool->tiles) {
    sk_image_s* image = t->image;
    const uint32_t* h = image->held;
    if (h[0] == 0 && h[1] == 0 && h[2] >= 256 && h[3] >= 256) continue;  // the whole image: nothing promised
    image->needs_clear = false;  // to read what the pool holds
    const Pixels px = Device::read({t}).front();
    image->needs_clear = true;
    for (uint32_t y = 0; y < 256; ++y)
      for (uint32_t x = 0; x < 256; ++x) {
        const uint16_t* p = &px[(y * 256 + x) * 4];
        const bool in = x >= h[0] && x < h[2] && y >= h[1] && y < h[3];
        if ((p[0] | p[1] | p[2] | p[3]) != 0) (in ? out.inside : out.outside) += 1;
      }
  }
  return out;
}

bool same_pixels(sk_tile_s* a, sk_tile_s* b) {
  if (!a || !b) return a == b;
  uint8_t *pa = sk_image_get_bits(a->image), *pb = sk_image_get_bits(b->image);
  const bool same = std::memcmp(pa, pb, 256 * 256 * 8) == 0;
  delete[] pa;
  delete[] pb;
  return same;
}

// The stage and settled tiles a stroke gives back to the pool say where
// they may hold drawing, and whoever takes them next clears or copies only
// there. Every pooled tile must be clear outside its part, and strokes on
// a device reusing its tiles must draw, update by update, what a device
// whose pool is emptied before each command draws on tiles made new.
TEST(StrokePeers, PooledTilesAreClearOutsideTheirPartAndServeAsNewOnes) {
  uint64_t undo_id = 0x20001;
  Held held;
  for (const StrokeCase& c : stroke_cases()) {
    SCOPED_TRACE(c.name);
    Device reused, made;
    auto empty_pool = [](Device& d) {
      for (sk_tile_s* t : d.s->pool->tiles) release(t);
      d.s->pool->tiles.clear();
    };
    auto both = [&](const Bytes& m) {
      for (Device* d : {&reused, &made}) {
        if (d == &made) empty_pool(made);
        d->feed(m);
        sk_state_update(d->s);
      }
    };
    both(sk_test::client_add(2));
    for (const Bytes& m : c.settings) both(m);
    for (int k = 0; k < 2; ++k) {  // each stroke over the last one's tiles, from its pooled stage tiles
      both(sk_test::stroke_begin(2));
      // The second stroke lies partly where the first one drew, partly beside it.
      const std::vector<Bytes> ms = moves(c.predictions || k == 1, 37.0f * static_cast<float>(k));
      for (size_t i = 0; i < ms.size(); ++i) {
        both(ms[i]);
        if (i % 4 != 3) continue;
        const sk_client_s* a = sk__state_find_client(reused.s, 2);
        const sk_client_s* b = sk__state_find_client(made.s, 2);
        ASSERT_TRUE(a && b);
        for (size_t j = 0; j < a->stage_tiles.size(); ++j) {
          EXPECT_TRUE(same_pixels(a->stage_tiles[j], b->stage_tiles[j])) << "stroke " << k << ", move " << i
                                                                          << ", cell " << j;
        }
        if (i == ms.size() / 2 - 1) {
          const Held now = pooled_pixels(reused);
          EXPECT_EQ(now.outside, 0u) << "stroke " << k << ", move " << i;
          held.inside += now.inside;
        }
      }
      both(sk_test::stroke_end(2, undo_id++));
      const Held now = pooled_pixels(reused);
      EXPECT_EQ(now.outside, 0u) << "stroke " << k << " ended";
      held.inside += now.inside;
      EXPECT_TRUE(picture(reused) == picture(made)) << "stroke " << k;
    }
  }
  EXPECT_GT(held.inside, 10000u);  // the pooled tiles did hold drawing
}

// A replay records many commands into each command buffer: it must draw,
// byte for byte, what the same commands drew one at a time, from the start
// and from the middle of the history.
TEST(StrokePeers, AReplayDrawsWhatTheCommandsDrewOneAtATime) {
  struct Case {
    const char* name;
    std::vector<Bytes> settings;
    int strokes, setters;  // layer alpha changes after each stroke
  };
  const std::vector<Case> cases = {
      {"one stroke", {sk_test::set_size(2, 12)}, 1, 0},
      {"jitters, fills and copies", {sk_test::set_size(2, 16), param("jang", 0.6f), param("scat", 1)}, 3, 40},
      {"more than a command buffer holds", {sk_test::set_size(2, 8), mirror(2, 3, 700, 480)}, 3, 400},
  };
  uint64_t undo_id = 0x20001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    auto run = [&](const Bytes& m) {
      d.feed(m);
      sk_state_update(d.s);
    };
    run(sk_test::client_add(2));
    for (const Bytes& m : c.settings) run(m);
    for (int k = 0; k < c.strokes; ++k) {
      run(fill(0.2f * static_cast<float>(k), undo_id++));
      run(sk_test::stroke_begin(2));
      for (const Bytes& m : moves(k % 2 == 1)) run(m);
      run(sk_test::stroke_end(2, undo_id++));
      run(duplicate(100 + k, undo_id++));  // a copy of the layer as it stands, below it
      for (int i = 0; i < c.setters; ++i) {
        run(sk_test::set_alpha(2, 0, static_cast<float>(i % 9 + 1) / 10, undo_id++));
      }
    }
    const std::vector<Pixels> drawn = picture(d);
    uint32_t count = sk_history_get_count(d.s->history);
    for (uint32_t from : {0u, count / 2}) {
      sk_history_replay_from_index(d.s->history, from);
      sk_state_update(d.s);
      std::vector<Pixels> replayed = picture(d);
      ASSERT_EQ(replayed.size(), drawn.size()) << "from " << from;
      for (size_t j = 0; j < drawn.size(); ++j) {
        EXPECT_TRUE(replayed[j] == drawn[j]) << "from " << from << ", cell " << j;
      }
    }
  }
}

}  // namespace
