#pragma once
// The tip of a brush described by a settings dictionary ("algo" and its
// numbers) rather than an image.
//
//   NSAny gen = NSAny::dictionary({{"algo", "round"}, {"hardness", 0.5}});
//   uint8_t* tip = brush_alpha_generate(gen, 64, params->rand());   // 64 x 64 bytes
//   ...
//   free(tip);
//
// "algo" picks the generator of brushes/tip.h: "round" (hardness),
// "gaussian" (spikes, ratio, fadeHorz, fadeVert), "square" (hardness),
// "bristles" (density), "dots" (count, rmin, rmax, gmin, gmax, hmin, hmax);
// anything else, or none, a round tip of hardness 0. The radius is
// n / 2 - 1 (integer halving). Missing numbers read as 0. Values that
// would make a generator run without end or for hours (stored presets are
// outside data) are first limited: spikes to 0..64, density to 0..4, count
// to 0..4096, dot radii to 0..sqrt(count) (so a dot fits in the tip).
#include <cstdint>

#include "platform/foundation/ns_any.h"

struct br_rand_s;

// A new n x n tip from the C allocator; the caller frees it.
uint8_t* brush_alpha_generate(const NSAny& settings, unsigned n, br_rand_s* rand);
