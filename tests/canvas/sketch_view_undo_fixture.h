/*
 * Lets a test compare a sketch canvas before and after an undo by value. record_canvas walks the
 * layers through record_layer and tile_hashes; the defaulted == of the two record structs then
 * decides whether two states match, and record_diff puts a mismatch into words. UndoTest sets up a
 * fresh sketch for a test, and drawLayers fills it by way of paint_pattern, so that a lost or
 * misplaced tile changes a hash. A record holds copies and hashes, not pointers into the canvas,
 * so it stays valid while the canvas goes on changing.
 */
#pragma once
// A 600 x 300 canvas (a 3 x 2 grid of 256-pixel tiles) of 5 layers with
// varied pixels and properties, and a record of everything an undo step
// must bring back: per layer its properties, text and one hash per tile
// (a missing tile hashes as transparent), plus the canvas size, the layer
// count and the selection mask.
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/SketchView.h"
#include "canvas/tra_manager.h"
#include "platform/foundation/ns_json.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"
#include "raster/IMSelection.h"
#include "tests/canvas/sketch_view_fixture.h"
#include "tests/support/content_hash.h"

// The defaulted == takes in a new member at once, but record_layer has to fill it and record_diff
// has to name it, or a mismatch would show as a bare layer number.
struct LayerRecord {
  int32_t blend = 0;
  float opacity = 0;
  bool visible = false;
  // An unset name or color stays distinct from an empty one, so an undo that turns no tag into ""
  // counts as a difference.
  std::optional<std::string> name, color;
  int64_t type = 0;
  std::string text;
  std::vector<uint64_t> tiles;
  bool operator==(const LayerRecord&) const = default;
};

struct CanvasRecord {
  double width = 0, height = 0;
  uint32_t layerCount = 0;
  std::vector<LayerRecord> layers;
  // Stays 0 both without a selection and with an inactive one, so those two states compare equal.
  uint64_t selection = 0;
  bool operator==(const CanvasRecord&) const = default;
};

// Goes row by row, so tile (x, y) is entry y * xTiles + x: on the 3 x 2 grid the middle tile of
// the lower row is entry 4.
inline std::vector<uint64_t> tile_hashes(const IMLayer& layer) {
  std::vector<uint64_t> hashes;
  const CGRect bounds = CGRectMake(0, 0, layer.size().width, layer.size().height);
  const CGFloat ts = layer.tileSize();
  for (int32_t y = 0; y < layer.yTiles(); y++) {
    for (int32_t x = 0; x < layer.xTiles(); x++) {
      // Cuts edge tiles to the canvas: at 600 x 300 the last one is 88 x 44 pixels (600 - 512 by
      // 300 - 256), so n is 3872.
      const CGRect r = CGRectIntersection(CGRectMake(x * ts, y * ts, ts, ts), bounds);
      const size_t n = size_t(r.size.width) * size_t(r.size.height);
      const auto px = std::make_unique<uint32_t[]>(n);
      layer.getBitsInRect(r, px.get());
      hashes.push_back(inkmoor_test::contentHash(px.get(), n * 4));
    }
  }
  return hashes;
}

inline LayerRecord record_layer(const IMLayer& layer) {
  LayerRecord r;
  r.blend = layer.blendMode();
  r.opacity = layer.opacity();
  r.visible = layer.visible();
  r.name = layer.name();
  r.color = layer.color();
  r.type = layer.type();
  // Sorted keys give equal dictionaries the same string whatever order their entries are kept in.
  // A layer without text data leaves the string empty.
  if (layer.textData())
    r.text = NSJSONSerialization::stringWithJSONObject(layer.textData()->save(), NSJSONWritingSortedKeys);
  r.tiles = tile_hashes(layer);
  return r;
}

inline CanvasRecord record_canvas(const SketchView& canvas) {
  CanvasRecord r;
  r.width = canvas.getCanvasSize().width;
  r.height = canvas.getCanvasSize().height;
  r.layerCount = canvas.layerCount();
  for (uint32_t i = 0; i < canvas.layerCount(); i++) r.layers.push_back(record_layer(*canvas.getLayer(i)));
  const auto selection = canvas.selection();
  if (selection && selection->active()) {
    // Needs r.width and r.height from above, since the mask is read over the whole canvas.
    const std::vector<uint8_t> mask = selection->getMaskFromRect(CGRectMake(0, 0, r.width, r.height));
    r.selection = inkmoor_test::contentHash(mask.data(), mask.size());
  }
  return r;
}

// What differs, for failure messages.
inline std::string record_diff(const CanvasRecord& a, const CanvasRecord& b) {
  std::ostringstream out;
  if (a.width != b.width || a.height != b.height)
    out << "size " << a.width << "x" << a.height << " vs " << b.width << "x" << b.height << "; ";
  if (a.layerCount != b.layerCount) out << "layers " << a.layerCount << " vs " << b.layerCount << "; ";
  if (a.selection != b.selection) out << "selection differs; ";
  // Stops at the shorter list, as the two records may have different layer counts; the line on
  // counts has then reported that already.
  for (size_t i = 0; i < std::min(a.layers.size(), b.layers.size()); i++) {
    const LayerRecord &x = a.layers[i], &y = b.layers[i];
    if (x == y) continue;
    out << "layer " << i << ":";
    if (x.blend != y.blend) out << " blend " << x.blend << "/" << y.blend;
    if (x.opacity != y.opacity) out << " opacity " << x.opacity << "/" << y.opacity;
    if (x.visible != y.visible) out << " visible " << x.visible << "/" << y.visible;
    if (x.name != y.name) out << " name";
    if (x.color != y.color) out << " color";
    if (x.type != y.type) out << " type " << x.type << "/" << y.type;
    if (x.text != y.text) out << " text";
    for (size_t t = 0; t < std::min(x.tiles.size(), y.tiles.size()); t++)
      if (x.tiles[t] != y.tiles[t]) out << " tile" << t;
    out << "; ";
  }
  return out.str();
}

// Premultiplied pixels that differ from pixel to pixel and layer to layer.
inline void paint_pattern(IMLayer& layer, CGRect rect, uint32_t seed) {
  // Fractions are cut off here, so callers with a fractional rectangle pass it through
  // CGRectIntegral first.
  const size_t w = size_t(rect.size.width), h = size_t(rect.size.height);
  std::vector<uint32_t> px(w * h);
  for (size_t y = 0; y < h; y++) {
    for (size_t x = 0; x < w; x++) {
      // Alpha runs from 128 to 255 and the other channels are taken modulo a + 1, so none exceeds
      // alpha, as premultiplied pixels require. For x = 0, y = 0, seed = 1: a = 135, v = 11, then
      // 77 and 12, giving 0x870B4D0C.
      const uint32_t a = 128 + ((x + seed * 7) % 128);
      const uint32_t v = uint32_t((x * 3 + y * 5 + seed * 11) % (a + 1));
      px[y * w + x] = a << 24 | v << 16 | ((v * 7) % (a + 1)) << 8 | ((v + seed) % (a + 1));
    }
  }
  layer.setBits(px.data(), rect);
}

class UndoTest : public SketchViewTest {
 protected:
  static constexpr CGFloat kWidth = 600, kHeight = 300;

  void SetUp() override {
    SketchViewTest::SetUp();
    canvas_ = SketchView::create();
    canvas_->newSketch(CGSizeMake(kWidth, kHeight));
  }

  // Layers 0-3 drawn over several tiles, 4 empty; names, tags, blends,
  // opacities and a hidden layer.
  void drawLayers() {
    const CGRect rects[] = {CGRectMake(0, 0, kWidth, kHeight), CGRectMake(100, 40, 300, 220),
                            CGRectMake(240, 10, 40, 280), CGRectMake(500, 200, 100, 100)};
    // Seeds 1 to 4 give the layers different pixels, so an undo that restored the wrong layer
    // would show.
    for (uint32_t i = 0; i < 4; i++) paint_pattern(*canvas_->getLayer(i), rects[i], i + 1);
    canvas_->getLayer(1)->setName(std::string("Sky"));
    canvas_->getLayer(1)->setColor(std::string("blue"));
    canvas_->getLayer(2)->setBlendMode(1);
    canvas_->getLayer(2)->setOpacity(0.5f);
    canvas_->getLayer(3)->setVisible(false);
  }

  tra_manager* history() const { return canvas_->undoManager(); }
  std::string topUndoName() const {
    const tra_action* top = tra_manager_top_undo(history());
    return top ? tra_action_get_name(top) : "";
  }
  std::string topRedoName() const { return history()->redos.empty() ? "" : history()->redos.back()->name; }
  // The description the history shows for the top undo step.
  std::string topUndoText() const {
    const size_t n = tra_manager_get_undo_count(history());
    if (n == 0) return "";
    char text[256];
    tra_manager_get_undo_info(history(), n - 1, sizeof text, text, nullptr, nullptr);
    return text;
  }
  // Runs a forward action as the operations of the other canvas concerns
  // (text tool, transforms, selection, canvas size) do.
  void run(tra_action* action) {
    // The action is destroyed once it has run, so callers hand it over and must not touch it
    // again.
    tra_manager_run(history(), action);
    tra_action_destroy(action);
    canvas_->updateUndos();
  }
};
