#pragma once
// Modified median cut colour quantiser: a histogram of the image's colours
// at 5 bits per channel (32768 cells), and boxes of that colour space cut
// in two, first by pixel count, then by count times volume, until there
// are as many boxes as colours wanted; each box's average is one palette
// entry. Boxes share the one histogram and cache their count, volume and
// average, so re-sorting the queue after every cut recounts nothing.
//
//   auto map = MMCQ::quantize(abgrBytes, 10, true, 17);   // 4 bytes a pixel: A, B, G, R
//   if (map) for (const MMCQ::Color& c : map->palette()) ...
//
// Stateless and re-entrant: everything lives in one call's result.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class MMCQ {
 public:
  static constexpr int kSignificantBits = 5;
  static constexpr int kCellsPerChannel = 1 << kSignificantBits;  // 32
  static constexpr int kHistogramSize = 1 << (3 * kSignificantBits);  // 32768
  static constexpr int kMaxIterations = 1000;
  static constexpr double kFractionByPopulation = 0.75;
  static constexpr int kMinAlpha = 125;
  static constexpr int kWhiteThreshold = 250;

  struct Color {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Color&) const = default;
  };
  enum class ColorChannel { r, g, b };
  using Histogram = std::vector<int64_t>;

  // The cell of a colour already reduced to 5 bits a channel.
  static int histogramIndex(int r5, int g5, int b5) {
    return (r5 << (2 * kSignificantBits)) | (g5 << kSignificantBits) | b5;
  }

  // A box of cells, inclusive bounds per channel (max below min: empty).
  class VBox {
   public:
    VBox(uint8_t rMin, uint8_t rMax, uint8_t gMin, uint8_t gMax, uint8_t bMin, uint8_t bMax,
         std::shared_ptr<const Histogram> histogram);
    // Same bounds and histogram, nothing cached.
    VBox(const VBox& other);
    VBox& operator=(const VBox&) = delete;

    uint8_t rMin, rMax, gMin, gMax, bMin, bMax;
    const std::shared_ptr<const Histogram>& histogram() const { return histogram_; }

    // (rMax - rMin + 1) × (gMax - gMin + 1) × (bMax - bMin + 1), as signed numbers.
    int64_t volume();
    // The histogram summed over the box's cells.
    int64_t count();
    // Σ n × (8c + 4) / count per channel; for an empty box
    // min(255, 4 × (min + max + 1)) of each channel's bounds.
    Color average();
    // The channel of greatest max - min; red before green before blue on a tie.
    ColorChannel widestChannel() const;
    // Gives the box a count known from elsewhere (a cut's partial sums).
    void setCount(int64_t count) { count_ = count; }

   private:
    std::shared_ptr<const Histogram> histogram_;
    std::optional<Color> average_;
    std::optional<int64_t> volume_;
    std::optional<int64_t> count_;
  };
  using VBoxRef = std::shared_ptr<VBox>;
  using Order = std::function<bool(const VBoxRef& a, const VBoxRef& b)>;

  class ColorMap {
   public:
    const std::vector<VBoxRef>& vboxes() const { return vboxes_; }
    void append(VBoxRef box) { vboxes_.push_back(std::move(box)); }
    // The boxes' averages, in list order.
    std::vector<Color> palette() const;
    // The box average nearest by the sum of absolute channel differences;
    // the first on a tie. Black for an empty map.
    Color closestColor(Color color) const;

   private:
    std::vector<VBoxRef> vboxes_;
  };

  // Pixels are 4 bytes each in the order alpha, blue, green, red. Every
  // quality-th pixel is read (a quality below 1 reads every pixel); one
  // whose alpha is below 125, or that is white (every channel above 250)
  // when ignoreWhite is set, is skipped. None for no pixels or maxColors
  // outside 2..256.
  static std::optional<ColorMap> quantize(std::span<const uint8_t> pixels, int quality, bool ignoreWhite,
                                          int maxColors);

  static bool orderByCount(const VBoxRef& a, const VBoxRef& b);
  // Equal counts by volume, else by count × volume.
  static bool orderByCountVolume(const VBoxRef& a, const VBoxRef& b);
  // Cuts the greatest box (the last one) until `target` colours or 1000
  // iterations; the queue is kept sorted (stable, ascending) by `order`.
  static void splitBoxes(std::vector<VBoxRef>& queue, const Order& order, int target);
  // Nothing for an empty box, the box itself for a count of 1, else two
  // boxes cut along the widest channel near the median (either may be empty).
  static std::vector<VBoxRef> medianCut(const VBoxRef& box);

  // The histogram and the first box's bounds of the sampled pixels.
  static VBoxRef makeFirstBox(std::span<const uint8_t> pixels, int quality, bool ignoreWhite);
};
