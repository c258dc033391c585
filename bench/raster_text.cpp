// The text tool's redraw per gesture step: a text layer of a 1024 x 768
// canvas re-rasterising a 200-character text (24-point sans in a 400-point
// box, turned a little) after the box moved, as a finger drag does on
// every step. Next to it Pango laying out the same text at the same width
// and drawing it into a cleared Cairo surface of the box's size: the work
// any text renderer must do, without tiles or the turn.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>

#include "platform/base/im_thread.h"
#include "platform/cg/cg_font.h"
#include "platform/cg/cg_text.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"
#include "raster/im_raster_retain.h"

namespace {

constexpr double kW = 1024, kH = 768, kBoxWidth = 400, kSize = 24, kTurn = 0.2;

std::string text200() {
  std::string s;
  const char* words[] = {"quick ", "brown ", "foxes ", "jump ", "over ", "lazy ", "dogs ", "again "};
  for (size_t i = 0; s.size() < 200; i++) s += words[i % 8];
  return s.substr(0, 200);
}

struct TextScene {
  IMLayer layer{CGSizeMake(kW, kH), 256};
  IMLayerTextData data;
  TextScene() {
    auto text = std::make_shared<NSAttributedString>(text200(),
                                                     NSStringAttributes{CTFontCreateWithName("DejaVu Sans", kSize), nullptr, {}});
    data.setText(text);
    data.setSize(CGSizeMake(kBoxWidth, text->boundingRectWithSize(CGSizeMake(kBoxWidth - 10, 1e6)).size.height + 4));
    layer.setType(1);
  }
};

TextScene& scene() {
  static TextScene* s = [] {
    im_set_main_thread();
    im_raster_retain();
    return new TextScene;
  }();
  return *s;
}

CGAffineTransform step_transform(int step) {
  CGAffineTransform t = CGAffineTransformMakeRotation(kTurn);
  t.tx = 400 + (step % 50);
  t.ty = 300 + (step % 30);
  return t;
}

void BM_TextLayerRerasterize(benchmark::State& state) {
  TextScene& s = scene();
  int step = 0;
  for (auto _ : state) {
    s.data.setTransform(step_transform(step++));
    benchmark::DoNotOptimize(s.layer.rasterizeTextData(s.data));
  }
  state.SetLabel("200 characters, 1024 x 768 layer");
}
BENCHMARK(BM_TextLayerRerasterize)->Unit(benchmark::kMillisecond);

void BM_PangoCairoReference(benchmark::State& state) {
  TextScene& s = scene();
  const CGSize box = s.data.size();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(box.width), int(box.height));
  cairo_t* cr = cairo_create(surface);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
  pango_font_description_set_absolute_size(font, kSize * PANGO_SCALE);
  const std::string text = text200();
  for (auto _ : state) {
    // The surface cleared, the text laid out anew and drawn.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, 5, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, int((kBoxWidth - 10) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    cairo_set_source_rgb(cr, 0, 0, 0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_restore(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  pango_font_description_free(font);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.SetLabel("same text, a surface of the box's size");
}
BENCHMARK(BM_PangoCairoReference)->Unit(benchmark::kMillisecond);

}  // namespace
