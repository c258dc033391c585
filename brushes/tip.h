#pragma once
// Brush tips: square 8-bit masks of n x n bytes, row after row (row i,
// column j is byte i * n + j), 255 meaning full coverage and 0 none. Every
// generator returns a new buffer from the C allocator; the caller frees it
// with free().
//
//   uint8_t* tip = tip_generate_round(64, 31, 1, 0.5f);   // soft disc
//   uint8_t* hard = tip_mask_hardness(32, true, 1, 1);    // hard disc
//   uint8_t* img = tip_mask_from_file(128, "0.png", 1);   // dark = covered
//
// The round, square, gaussian and bristle tips measure from pixel centres
// (index + 0.5); the hardness and dots tips from the pixel's index. Tips
// that take a generator draw from it in a fixed order, so one seed gives
// one tip.
#include <cstdint>
#include <memory>
#include <string>

struct br_rand_s;
class UIImage;

// Smoothstep t^2 (3 - 2t).
float tip_smoothstep(float t);

// A disc of the given radius (stretched vertically by 1/aspect) whose
// edge falls off smoothly from radius * hardness to the radius.
uint8_t* tip_generate_round(unsigned n, float radius, float aspect, float hardness);
// A square of the given half width (half height half_width * aspect) with
// the same kind of fall-off along each axis.
uint8_t* tip_generate_square(unsigned n, float half_width, float aspect, float hardness);
// A soft tip with an error-function profile: the fades set the plateau and
// the softness of the edge, ratio stretches it vertically, and 3 or more
// spikes repeat the first sector around the centre.
uint8_t* tip_generate_gaussian(unsigned n, int spikes, float radius, float ratio, float fade_horizontal,
                               float fade_vertical);
// floor(n * density) soft dots of random size and gray inside the inscribed
// circle. Density 0 draws nothing from the generator.
uint8_t* tip_generate_bristles(unsigned n, br_rand_s* rand, float density);
// `count` discs of random radius (rmin..rmax of the spacing), gray
// (gmin..gmax) and hardness (hmin..hmax) inside the inscribed circle.
uint8_t* tip_generate_dots(unsigned n, unsigned count, br_rand_s* rand, float rmin, float rmax, float gmin,
                           float gmax, float hmin, float hmax);
// A round or square tip filling the buffer, falling off from `hardness`
// (as a fraction of the half size) to the edge, scaled by opacity.
uint8_t* tip_mask_hardness(unsigned n, bool round, float opacity, float hardness);

// The first image found: at the path as given, in the application's
// resources folder under that name, or in the user's documents folder
// under that name; nullptr when none.
std::shared_ptr<UIImage> tip_image_load(const std::string& name);
// The image drawn into an n x n gray mask, dark meaning covered, scaled by
// opacity; a null image gives an all-zero tip. Nullptr when no gray
// context can be made (n = 0).
uint8_t* tip_mask_from_image(const std::shared_ptr<UIImage>& image, unsigned n, float opacity);
// tip_mask_from_image of tip_image_load of the name.
uint8_t* tip_mask_from_file(unsigned n, const std::string& name, float opacity);
