// A card page's digest: 300 cards, each with a bound badge and a bound
// background colour, refreshed with nothing changed and with every value
// changed. The reference, in the same process, is Pango laying out the
// 300 badge texts once in the badge's font (a new layout per text, as a
// label sizing itself does); the aims are a digest with nothing changed
// under a tenth of it and one with every value changed under 1.25 times it.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <ctime>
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
    im_run_loop_drain();  // as the application's run loop does after a build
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

// The reference: each badge text laid out once by Pango in the badge's
// font, with one context as the text system keeps for measuring.
struct PangoBadges {
  std::shared_ptr<UIFont> font = UIFont::fontWithName(IMStyle::defaultFontFace(), 14);
  std::vector<std::string> texts;
  PangoContext* ctx;
  PangoBadges() {
    for (int i = 0; i < kCards; ++i) texts.push_back(std::to_string(1000 + i));
    auto lock = cg_text_engine::lock();
    ctx = cg_text_engine::newContext();
  }
  ~PangoBadges() { g_object_unref(ctx); }
  int64_t layOut() {
    auto lock = cg_text_engine::lock();
    int64_t width = 0;
    for (const std::string& t : texts) {
      PangoLayout* layout = pango_layout_new(ctx);
      pango_layout_set_font_description(layout, font->pangoDescription());
      pango_layout_set_text(layout, t.c_str(), static_cast<int>(t.size()));
      PangoRectangle logical;
      pango_layout_get_extents(layout, nullptr, &logical);
      width += logical.width;
      g_object_unref(layout);
    }
    return width;
  }
};

void BM_PangoBadgeTexts(benchmark::State& state) {
  PangoBadges pango;
  for (auto _ : state) benchmark::DoNotOptimize(pango.layOut());
  state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(BM_PangoBadgeTexts)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The three runs taken in turn, so that a busy machine slows them alike;
// the counters are the ratios of their process CPU times to the reference.
void BM_DigestAgainstPango(benchmark::State& state) {
  Page p;
  PangoBadges pango;
  double unchanged = 0, changed = 0, reference = 0;
  int g = 0;
  for (auto _ : state) {
    double t0 = cpuSeconds();
    benchmark::DoNotOptimize(pango.layOut());
    double t1 = cpuSeconds();
    g ^= 1;
    p.deck->setScope(p.scopes[g]);
    p.deck->digest();
    double t2 = cpuSeconds();
    p.deck->digest();
    double t3 = cpuSeconds();
    reference += t1 - t0;
    changed += t2 - t1;
    unchanged += t3 - t2;
  }
  state.counters["changed_ratio"] = changed / reference;
  state.counters["unchanged_ratio"] = unchanged / reference;
  im_run_loop_drain();
}
BENCHMARK(BM_DigestAgainstPango)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
