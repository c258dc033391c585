#pragma once
// A streaming writer of layered PSD files (version 1, 8-bit RGB with alpha,
// every channel PackBits-compressed). Layers arrive row by row and are
// compressed at once; the fixed-size layer records are reserved first and
// written by psd_close, so no more than one row per channel is held raw.
//
//   psd* p = psd_create(path, w, h, 2);
//   psd_layer_begin(p, "Sky", psd_blend_key(0), true, 1.0f);
//   for (y...) psd_layer_row(p, row);         // w pixels, 0xAARRGGBB
//   psd_layer_end(p);  ... second layer ...
//   psd_composite_begin(p); for (y...) psd_composite_row(p, row); psd_composite_end(p);
//   bool ok = psd_close(p);                   // false when any write failed
//
// Every write is checked: after a failed one the writer only counts rows,
// and psd_close reports the failure. Sections whose lengths would not fit
// the format's 32-bit fields fail the same way.
#include <cstddef>
#include <cstdint>

struct psd;

// The four-letter key of a canvas layer blend mode, as a big-endian value;
// modes without a key of their own (such as 20, clipped to the layer below)
// are "norm".
uint32_t psd_blend_key(int blend_mode);

// Null when the file cannot be created.
psd* psd_create(const char* path, uint32_t width, uint32_t height, uint16_t num_layers);
// `name` (UTF-8, or null) is cut to at most 62 bytes on a character boundary.
void psd_layer_begin(psd* p, const char* name, uint32_t blend_key, bool visible, float opacity);
void psd_layer_row(psd* p, const uint32_t* row);
void psd_layer_end(psd* p);
void psd_composite_begin(psd* p);
void psd_composite_row(psd* p, const uint32_t* row);
void psd_composite_end(psd* p);
// Writes the layer records, closes the file and frees the writer. True when
// every write succeeded; the caller removes the file otherwise.
bool psd_close(psd* p);

// PackBits of `n` bytes into `out` (room for n + n / 128 + 1 bytes); returns
// the compressed length. Runs of three or more equal bytes become runs; the
// rest literals of at most 128 bytes.
size_t psd_packbits(const uint8_t* in, size_t n, uint8_t* out);
