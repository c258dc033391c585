// A card page's digest: 300 cards, each with a bound badge and a bound
// background colour, refreshed with nothing changed and with every value
// changed. The reference, in the same process, is Pango laying out the
// 300 badge texts once in the badge's font (a new layout per text, as a
// label sizing itself does); the aims are a digest with nothing changed
// under a tenth of it and one with every value changed under 1.25 times it.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/base/im_thread.h"
#include "platform/cg/cg_text_engine.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIDeviceProfile.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIView.h"

namespace {

constexpr int kCards = 300;

// Two scopes that differ in every value: a badge count and a tint per card.
NSAny scope(int generation) {
  NSAny s = NSAny::dictionary();
  for (int i = 0; i < kCards; ++i) {
    s.setObject(generation * 1000 + i, "n" + std::to_string(i));
    s.setObject(generation ? "#2060ff" : "$accent", "t" + std::to_string(i));
  }
  return s;
}

NSAny page() {
  NSAny cards = NSAny::array();
  for (int i = 0; i < kCards; ++i) {
    std::string k = std::to_string(i);
    cards.addObject(NSAny::dictionary({{"width", 60}, {"height", 40}, {"badge", "{{n" + k + "}}"},
                                       {"background-color", "{{t" + k + "}}"}}));
  }
  return NSAny::dictionary({{"root", NSAny::dictionary({{"layout", NSAny::dictionary({{"mode", "grid"}, {"columns", 10}})},
                                                        {"subviews", cards}})}});
}

struct Page {
  std::shared_ptr<UIView> host = UIView::make(CGRectMake(0, 0, 1024, 1366));
  NSAny scopes[2] = {scope(0), scope(1)};
  std::shared_ptr<IMDeck> deck;
  Page() {
    im_set_main_thread();
    UIDeviceProfile::setCurrent(UIDeviceProfile::padPro());
    IMStyle::setColor(UIColor::colorWithRed(0.76, 0.05, 0.17, 1), kIMStyleAccent);
    deck = IMDeck::initWithJson(page(), scopes[0], host);
    host->layoutIfNeeded();
  }
};

void BM_DigestNothingChanged(benchmark::State& state) {
  Page p;
  p.deck->digest();
  for (auto _ : state) p.deck->digest();
  state.SetItemsProcessed(state.iterations() * kCards);
  im_run_loop_drain();
}
BENCHMARK(BM_DigestNothingChanged)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_DigestEveryValueChanged(benchmark::State& state) {
  Page p;
  int g = 0;
  for (auto _ : state) {
    g ^= 1;
    p.deck->setScope(p.scopes[g]);  // every count and every tint differs
    p.deck->digest();
  }
  state.SetItemsProcessed(state.iterations() * kCards);
  im_run_loop_drain();
}
BENCHMARK(BM_DigestEveryValueChanged)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The reference: each badge text laid out once by Pango in the badge's font.
void BM_PangoBadgeTexts(benchmark::State& state) {
  auto font = UIFont::fontWithName(IMStyle::defaultFontFace(), 14);
  std::vector<std::string> texts;
  for (int i = 0; i < kCards; ++i) texts.push_back(std::to_string(1000 + i));
  auto lock = cg_text_engine::lock();
  PangoContext* ctx = cg_text_engine::newContext();
  int64_t width = 0;
  for (auto _ : state) {
    for (const std::string& t : texts) {
      PangoLayout* layout = pango_layout_new(ctx);
      pango_layout_set_font_description(layout, font->pangoDescription());
      pango_layout_set_text(layout, t.c_str(), static_cast<int>(t.size()));
      PangoRectangle logical;
      pango_layout_get_extents(layout, nullptr, &logical);
      width += logical.width;
      g_object_unref(layout);
    }
  }
  benchmark::DoNotOptimize(width);
  g_object_unref(ctx);
  state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(BM_PangoBadgeTexts)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
