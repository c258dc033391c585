/*
 * Reduces an image to a small palette by median cut. quantize() has makeFirstBox() count the
 * pixels into a coarse colour histogram and wrap the occupied cells in one box; splitBoxes() then
 * cuts boxes in two through medianCut(), first choosing by pixel count and then by count times
 * volume, and the boxes left over become the ColorMap. All boxes of a run share one histogram and
 * differ only in their bounds, which are cell values, not 8-bit channel values. A box caches its
 * volume, count and average on first use, so its bounds must be final before any of these is asked
 * for.
 */
#include "colorlayers/MMCQ.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kShift = 8 - MMCQ::kSignificantBits;  // 8-bit channel to cell value
constexpr int kCells = MMCQ::kCellsPerChannel;

// Bounds of one channel as signed numbers.
struct Range {
  int min, max;
  bool empty() const { return max < min; }
};

// Widening to int lets loops and differences work without uint8_t wrapping round. An inverted box,
// with min above max, simply gives loops that don't run.
Range channel_range(const MMCQ::VBox& box, MMCQ::ColorChannel channel) {
  switch (channel) {
    case MMCQ::ColorChannel::r: return {box.rMin, box.rMax};
    case MMCQ::ColorChannel::g: return {box.gMin, box.gMax};
    default: return {box.bMin, box.bMax};
  }
}

// The histogram summed over the cells of the box whose value on `axis` is
// `value`.
int64_t slab_sum(const MMCQ::VBox& box, MMCQ::ColorChannel axis, int value) {
  // Starts from the box's full ranges and narrows the chosen axis to one value. For a box r 2..5,
  // g 0..3, b 1..1 with axis r and value 3, that sums the four cells r 3, g 0..3, b 1.
  Range r = channel_range(box, MMCQ::ColorChannel::r), g = channel_range(box, MMCQ::ColorChannel::g),
        b = channel_range(box, MMCQ::ColorChannel::b);
  if (axis == MMCQ::ColorChannel::r) r = {value, value};
  if (axis == MMCQ::ColorChannel::g) g = {value, value};
  if (axis == MMCQ::ColorChannel::b) b = {value, value};
  const int64_t* hist = box.histogram()->data();
  int64_t sum = 0;
  for (int ri = r.min; ri <= r.max; ++ri)
    for (int gi = g.min; gi <= g.max; ++gi) {
      // Neighbouring b values are adjacent in the histogram, so the index is worked out once per r
      // and g pair.
      const int64_t* row = hist + MMCQ::histogramIndex(ri, gi, 0);
      for (int bi = b.min; bi <= b.max; ++bi) sum += row[bi];
    }
  return sum;
}

// Partial sums along an axis; the value -1 marks "none" (outside the
// walked range, including indices outside 0..31).
struct Sums {
  std::array<int64_t, kCells> v;
  int64_t at(int i) const { return i >= 0 && i < kCells ? v[size_t(i)] : -1; }
};

void set_axis_bounds(MMCQ::VBox& box, MMCQ::ColorChannel axis, bool max, int value) {
  const auto v = uint8_t(value);
  switch (axis) {
    case MMCQ::ColorChannel::r: (max ? box.rMax : box.rMin) = v; break;
    case MMCQ::ColorChannel::g: (max ? box.gMax : box.gMin) = v; break;
    case MMCQ::ColorChannel::b: (max ? box.bMax : box.bMin) = v; break;
  }
}

// The cut point d of the median cut (steps 5 to 8 of the algorithm).
int cut_point(const Sums& partial, const Sums& lookAhead, Range axis, int64_t total) {
  // Finds the first slab where the running sum passes half the pixels, then cuts in the middle of
  // the longer side. With axis 0..7, total 10 and sums 1, 1, 2, 2, 3, 4, 9, 10, i stops at 6; left
  // is 6 and right 1, so d is 5 - 3 = 2.
  int i = axis.min;
  while (i < axis.max && partial.at(i) <= total / 2) ++i;
  const int left = i - axis.min, right = axis.max - i;
  // The first loop below moves d right past empty slabs and ends at axis.max at the latest, where
  // the sum is the total. The second moves d left while no pixels lie beyond it. With sums 3, 10,
  // 10, 10 on axis 0..3, d starts at 2 and drops to 0, giving 3 and 7 pixels instead of 10 and
  // none.
  int d = right >= left ? std::min(axis.max - 1, i + right / 2)
                        : std::max(axis.min, int(std::trunc(double(i - 1) - double(left) / 2.0)));
  while (partial.at(d) <= 0) ++d;
  while (lookAhead.at(d) == 0 && d > 0 && partial.at(d - 1) > 0) --d;
  return d;
}

}  // namespace

MMCQ::VBox::VBox(uint8_t r0, uint8_t r1, uint8_t g0, uint8_t g1, uint8_t b0, uint8_t b1,
                 std::shared_ptr<const Histogram> histogram)
    : rMin(r0), rMax(r1), gMin(g0), gMax(g1), bMin(b0), bMax(b1), histogram_(std::move(histogram)) {}

// Leaves the cached volume, count and average behind on purpose: medianCut() narrows the copy's
// bounds next, and the old values would be wrong for it.
MMCQ::VBox::VBox(const VBox& o)
    : rMin(o.rMin), rMax(o.rMax), gMin(o.gMin), gMax(o.gMax), bMin(o.bMin), bMax(o.bMax), histogram_(o.histogram_) {}

int64_t MMCQ::VBox::volume() {
  if (!volume_)
    volume_ = int64_t(int(rMax) - int(rMin) + 1) * (int(gMax) - int(gMin) + 1) * (int(bMax) - int(bMin) + 1);
  return *volume_;
}

// Scans the histogram only if no count is known; medianCut() sets the count of both halves, which
// spares them the scan.
int64_t MMCQ::VBox::count() {
  if (count_) return *count_;
  const Range r = channel_range(*this, ColorChannel::r);
  int64_t sum = 0;
  for (int ri = r.min; ri <= r.max; ++ri) sum += slab_sum(*this, ColorChannel::r, ri);
  count_ = sum;
  return sum;
}

MMCQ::Color MMCQ::VBox::average() {
  if (average_) return *average_;
  const int64_t total = count();
  Color c;
  if (total == 0) {
    // With no pixels to weigh, the middle of the box is used: cells 10..12 cover channel values 80
    // to 103, and 4 * 23 gives 92. The cap matters for inverted boxes, where 32 and 31 would give
    // 256.
    const auto fallback = [](int lo, int hi) { return uint8_t(std::min(255, 4 * (lo + hi + 1))); };
    c = {fallback(rMin, rMax), fallback(gMin, gMax), fallback(bMin, bMax)};
  } else {
    constexpr int kHalfCell = 1 << (kShift - 1);
    const int64_t* hist = histogram_->data();
    int64_t rs = 0, gs = 0, bs = 0;
    for (int ri = rMin; ri <= rMax; ++ri)
      for (int gi = gMin; gi <= gMax; ++gi)
        for (int bi = bMin; bi <= bMax; ++bi) {
          const int64_t n = hist[histogramIndex(ri, gi, bi)];
          // Each pixel counts as the centre of its cell, since its exact value is no longer known.
          // Three pixels in cell 10 and one in cell 11 give (3 * 84 + 92) / 4 = 86.
          rs += n * ((ri << kShift) + kHalfCell);
          gs += n * ((gi << kShift) + kHalfCell);
          bs += n * ((bi << kShift) + kHalfCell);
        }
    c = {uint8_t(rs / total), uint8_t(gs / total), uint8_t(bs / total)};
  }
  average_ = c;
  return c;
}

// On a tie r wins over g and g over b, so the same box is cut along the same axis each time.
MMCQ::ColorChannel MMCQ::VBox::widestChannel() const {
  const int r = int(rMax) - rMin, g = int(gMax) - gMin, b = int(bMax) - bMin;
  if (r >= g && r >= b) return ColorChannel::r;
  return g >= b ? ColorChannel::g : ColorChannel::b;
}

std::vector<MMCQ::Color> MMCQ::ColorMap::palette() const {
  std::vector<Color> colors;
  colors.reserve(vboxes_.size());
  for (const auto& box : vboxes_) colors.push_back(box->average());
  return colors;
}

// Distance is the sum of the three channel differences. bestDistance starts at -1 so that the
// first box is taken whatever its distance; on a tie the earlier box stays, and an empty map
// returns a default Color.
MMCQ::Color MMCQ::ColorMap::closestColor(Color color) const {
  Color best;
  int bestDistance = -1;
  for (const auto& box : vboxes_) {
    const Color c = box->average();
    const int d = std::abs(int(c.r) - color.r) + std::abs(int(c.g) - color.g) + std::abs(int(c.b) - color.b);
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

// Ascending, because splitBoxes() takes its next box from the back.
bool MMCQ::orderByCount(const VBoxRef& a, const VBoxRef& b) { return a->count() < b->count(); }

bool MMCQ::orderByCountVolume(const VBoxRef& a, const VBoxRef& b) {
  const int64_t ca = a->count(), cb = b->count();
  // The volume decides between boxes with equal counts, which matters for empty ones, whose
  // products are all 0. Otherwise 40 pixels in a volume of 64 (2560) rank above 100 pixels in a
  // volume of 8 (800).
  if (ca == cb) return a->volume() < b->volume();
  return ca * a->volume() < cb * b->volume();
}

MMCQ::VBoxRef MMCQ::makeFirstBox(std::span<const uint8_t> pixels, int quality, bool ignoreWhite) {
  auto histogram = std::make_shared<Histogram>(kHistogramSize, 0);
  int64_t* hist = histogram->data();
  // quality is a stride: 10 counts pixels 0, 10, 20 and so on, and anything below 1 counts as 1.
  // Trailing bytes that don't fill a pixel are ignored.
  const size_t count = pixels.size() / 4, step = size_t(std::max(quality, 1));
  const uint8_t* p = pixels.data();
  for (size_t i = 0; i < count; i += step) {
    const uint8_t* px = p + 4 * i;  // A, B, G, R
    const int a = px[0], b = px[1], g = px[2], r = px[3];
    if (a < kMinAlpha) continue;
    if (ignoreWhite && r > kWhiteThreshold && g > kWhiteThreshold && b > kWhiteThreshold) continue;
    hist[histogramIndex(r >> kShift, g >> kShift, b >> kShift)]++;
  }
  // The counted pixels' channel bounds are those of the occupied cells;
  // finding them here keeps the pixel loop to one increment.
  int rMin = 255, gMin = 255, bMin = 255, rMax = 0, gMax = 0, bMax = 0;
  for (int ri = 0; ri < kCells; ++ri)
    for (int gi = 0; gi < kCells; ++gi) {
      const int64_t* row = hist + histogramIndex(ri, gi, 0);
      for (int bi = 0; bi < kCells; ++bi) {
        if (row[bi] == 0) continue;
        rMin = std::min(rMin, ri), rMax = std::max(rMax, ri);
        gMin = std::min(gMin, gi), gMax = std::max(gMax, gi);
        bMin = std::min(bMin, bi), bMax = std::max(bMax, bi);
      }
    }
  // If no pixel was counted, the bounds stay inverted at 255 and 0. The count is then 0, the box
  // is never cut, and its average comes out white through the capped fallback.
  return std::make_shared<VBox>(uint8_t(rMin), uint8_t(rMax), uint8_t(gMin), uint8_t(gMax), uint8_t(bMin),
                                uint8_t(bMax), std::move(histogram));
}

// Returns nothing for an empty box, the box itself for a single pixel, and otherwise two boxes;
// splitBoxes() counts only the last case as progress.
std::vector<MMCQ::VBoxRef> MMCQ::medianCut(const VBoxRef& box) {
  const int64_t total = box->count();
  if (total == 0) return {};
  if (total == 1) return {box};
  const ColorChannel axis = box->widestChannel();
  const Range range = channel_range(*box, axis);
  Sums partial, lookAhead;
  partial.v.fill(-1);
  lookAhead.v.fill(-1);
  int64_t running = 0;
  for (int i = range.min; i <= range.max; ++i) {
    // partial[i] holds the pixels from the low bound through i, and lookAhead[i] those after i.
    running += slab_sum(*box, axis, i);
    partial.v[size_t(i)] = running;
  }
  for (int i = 0; i < kCells; ++i)
    if (partial.v[size_t(i)] != -1) lookAhead.v[size_t(i)] = total - partial.v[size_t(i)];
  const int d = cut_point(partial, lookAhead, range, total);
  auto first = std::make_shared<VBox>(*box), second = std::make_shared<VBox>(*box);
  // The halves are min..d and d + 1..max, with no gap or overlap. If the widest axis spans one
  // cell, d equals max, so the first half is the whole box and the second is inverted with count
  // 0.
  set_axis_bounds(*first, axis, true, d);
  set_axis_bounds(*second, axis, false, d + 1);
  first->setCount(partial.at(d));
  second->setCount(total - partial.at(d));
  return {first, second};
}

// Repeatedly cuts the box that ranks highest in the given order, which expects the queue sorted on
// entry. colors starts at 1 and counts this call's cuts, so a target of 5 is met by four.
// kMaxIterations ends the loop when boxes can't be divided further and the target stays out of
// reach.
void MMCQ::splitBoxes(std::vector<VBoxRef>& queue, const Order& order, int target) {
  int colors = 1;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    if (queue.empty()) return;
    // Both orders put empty boxes first, so an empty one at the back of a sorted queue means that
    // there is nothing left to cut.
    if (queue.back()->count() == 0) {
      std::stable_sort(queue.begin(), queue.end(), order);
      continue;
    }
    VBoxRef box = queue.back();
    queue.pop_back();
    const auto cut = medianCut(box);
    if (!cut.empty()) queue.push_back(cut[0]);
    if (cut.size() == 2) {
      queue.push_back(cut[1]);
      ++colors;
    }
    // Sorting before the target test leaves the queue in order on return, which quantize() needs
    // when it builds the map.
    std::stable_sort(queue.begin(), queue.end(), order);
    if (colors >= target) return;
  }
}

std::optional<MMCQ::ColorMap> MMCQ::quantize(std::span<const uint8_t> pixels, int quality, bool ignoreWhite,
                                             int maxColors) {
  // An empty buffer or a maxColors outside 2..256 gives no map at all.
  if (pixels.empty() || maxColors < 2 || maxColors > 256) return std::nullopt;
  std::vector<VBoxRef> queue{makeFirstBox(pixels, quality, ignoreWhite)};
  splitBoxes(queue, orderByCount, int(std::ceil(kFractionByPopulation * maxColors)));
  // The first pass left the queue sorted by count alone; the second would otherwise take its first
  // box by the wrong measure.
  std::stable_sort(queue.begin(), queue.end(), orderByCountVolume);
  splitBoxes(queue, orderByCountVolume, maxColors - int(queue.size()));
  ColorMap map;
  // Walks from the back so that the boxes with the largest count times volume come first in the
  // map.
  for (auto it = queue.rbegin(); it != queue.rend(); ++it) map.append(*it);
  return map;
}
