// Heckbert's median cut on 5-bit colours, step for step as giflib runs it:
// the box with the widest side (first box, then red, green, blue, on ties)
// that holds two colours or more is sorted along that side and cut where
// the running pixel count passes half the box's count. giflib's quirks are
// kept because the tables depend on them: a new box is given the count of
// the half that stays behind, counts are unsigned and wrap, and box sides
// are bytes. A box is a run of the one colour array, so sorting a box
// keeps it a run; colours in a box are distinct, so their order along a
// side (then the next side, then the last) is total and a bitmap over the
// 32,768 keys sorts it.
#include "documents/GifQuantizer.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr int kKeys = 1 << 15;

int channel(uint16_t key, int c) { return (key >> (10 - 5 * c)) & 31; }

// The key with side `axis` highest, then the side after it, then the last:
// sorting these sorts by giflib's comparator.
uint16_t rotate(uint16_t key, int axis) {
  if (axis == 0) return key;
  const int a = channel(key, axis), b = channel(key, (axis + 1) % 3), c = channel(key, (axis + 2) % 3);
  return uint16_t(a << 10 | b << 5 | c);
}

uint16_t unrotate(uint16_t rotated, int axis) {
  int rgb[3];
  for (int k = 0; k < 3; ++k) rgb[(axis + k) % 3] = channel(rotated, k);
  return uint16_t(rgb[0] << 10 | rgb[1] << 5 | rgb[2]);
}

struct Box {
  uint8_t min[3] = {0, 0, 0}, width[3] = {255, 255, 255};
  uint32_t begin = 0, size = 0;  // the run of colours in the array
  unsigned long count = 0;       // pixels, as giflib keeps them (see above)
};

// Counts each key, four counters per key so that runs of one colour do not
// wait on their own last increment.
std::vector<long> histogram(const uint16_t* keys, size_t count) {
  std::vector<uint32_t> lanes(size_t(4) * kKeys, 0);
  uint32_t* h = lanes.data();
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    ++h[keys[i]], ++h[kKeys + keys[i + 1]];
    ++h[2 * kKeys + keys[i + 2]], ++h[3 * kKeys + keys[i + 3]];
  }
  for (; i < count; ++i) ++h[keys[i]];
  std::vector<long> out(kKeys);
  for (int k = 0; k < kKeys; ++k)
    out[size_t(k)] = long(h[k]) + long(h[kKeys + k]) + long(h[2 * kKeys + k]) + long(h[3 * kKeys + k]);
  return out;
}

void sort_run(uint16_t* run, uint32_t size, int axis) {
  uint64_t bits[kKeys / 64] = {};
  for (uint32_t i = 0; i < size; ++i) {
    const uint16_t r = rotate(run[i], axis);
    bits[r >> 6] |= uint64_t{1} << (r & 63);
  }
  uint32_t n = 0;
  for (int w = 0; w < kKeys / 64; ++w)
    for (uint64_t word = bits[w]; word; word &= word - 1)
      run[n++] = unrotate(uint16_t(w * 64 + std::countr_zero(word)), axis);
}

// Cuts boxes until there are `colors` of them or none can be cut; returns
// how many there are.
int subdivide(Box* boxes, int colors, uint16_t* order, const std::vector<long>& counts) {
  int made = 1;
  while (colors > made) {
    int widest = -1, index = 0, axis = 0;
    for (int i = 0; i < made; ++i)
      for (int j = 0; j < 3; ++j)
        if (int(boxes[i].width[j]) > widest && boxes[i].size > 1) widest = boxes[i].width[j], index = i, axis = j;
    if (widest == -1) break;
    Box& box = boxes[index];
    uint16_t* run = order + box.begin;
    sort_run(run, box.size, axis);
    // giflib subtracts a signed count from an unsigned one and keeps the
    // bits as signed.
    long sum = long(box.count / 2 - (unsigned long)counts[run[0]]);
    uint32_t first = 1, last = 0;
    long count = counts[run[0]];
    while (last + 1 < box.size && (sum -= counts[run[last + 1]]) >= 0 && last + 2 < box.size) {
      ++last, ++first;
      count += counts[run[last]];
    }
    const unsigned maxColor = unsigned(channel(run[last], axis)) << 3;
    const unsigned minColor = unsigned(channel(run[last + 1], axis)) << 3;
    Box& cut = boxes[made];
    cut.begin = box.begin + first;
    cut.size = box.size - first;
    cut.count = (unsigned long)count;
    box.count -= (unsigned long)count;
    box.size = first;
    std::memcpy(cut.min, box.min, 3);
    std::memcpy(cut.width, box.width, 3);
    cut.width[axis] = uint8_t(cut.min[axis] + cut.width[axis] - minColor);
    cut.min[axis] = uint8_t(minColor);
    box.width[axis] = uint8_t(maxColor - box.min[axis]);
    ++made;
  }
  return made;
}

}  // namespace

void GifQuantizer::keys(const uint32_t* pixels, size_t count, uint16_t* out) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    out[i] = uint16_t((p >> 9 & 0x7C00u) | (p >> 6 & 0x3E0u) | (p >> 3 & 0x1Fu));
  }
}

int GifQuantizer::quantize(const uint16_t* keys, size_t count, uint8_t* indices, ColorTable& table) {
  if (count == 0) return 0;
  const std::vector<long> counts = histogram(keys, count);
  std::vector<uint16_t> order;
  order.reserve(kKeys);
  for (int k = 0; k < kKeys; ++k)
    if (counts[size_t(k)] > 0) order.push_back(uint16_t(k));
  Box boxes[kColors];
  boxes[0].size = uint32_t(order.size());
  boxes[0].count = (unsigned long)count;
  const int made = subdivide(boxes, kColors, order.data(), counts);
  // Each box's colour is the mean of its colours (not weighted by pixels).
  uint8_t entry[kKeys];
  table.fill(GifColorType{0, 0, 0});
  for (int i = 0; i < made; ++i) {
    long sum[3] = {0, 0, 0};
    for (uint32_t k = 0; k < boxes[i].size; ++k) {
      const uint16_t key = order[boxes[i].begin + k];
      entry[key] = uint8_t(i);
      for (int c = 0; c < 3; ++c) sum[c] += channel(key, c);
    }
    const long n = long(boxes[i].size);
    table[size_t(i)] = GifColorType{GifByteType((sum[0] << 3) / n), GifByteType((sum[1] << 3) / n),
                                    GifByteType((sum[2] << 3) / n)};
  }
  for (size_t i = 0; i < count; ++i) indices[i] = entry[keys[i]];
  return made;
}
