#pragma once
// The CPU bristle simulation of the legacy bristle pen: a bundle of
// bristles, each a chain of segments dragged behind a root. The roots sit
// at fixed offsets in an elliptical footprint that turns with the stroke
// and wanders across it with Perlin noise; each bristle carries its own
// colour, picks up colour from the canvas under it, and is emitted as one
// coloured dab per segment.
//
//   bb_s* bb = bb_new(40, 30, 4, 2.5f);
//   bb_set_callbacks(bb, sample, stamp, pen);
//   bb_move_to(bb, x, y);
//   bb_load(bb, rgba);          // or nullptr: the first step loads from the canvas
//   bb_stroke_to(bb, x2, y2);   // calls stamp(pen, total, dabs)
//   bb_free(bb);
//
// Random numbers come from the C library generator. Main thread only.
#include <cstdint>

// Fills n RGBA samples (four floats each) at the n roots (two floats each).
using bb_sample_cb = void (*)(void* user, int n, const float* roots, float* out);
// Draws n dabs of seven floats each: x, y, radius, r, g, b, a.
using bb_stamp_cb = void (*)(void* user, int n, const float* dabs);

struct bb_bristle_s {
  float color[4];
  int32_t segments;
  float* rest;     // rest length of each segment
  float* points;   // x, y of each segment point
  float* widths;
  float mix;       // pick-up factor
};

struct bb_s {
  float angle;
  int32_t count;
  bb_bristle_s* bristles;
  int32_t* mix_start;
  float* offsets;  // (across, along) per bristle, before scaling
  float* roots;    // canvas position per bristle
  float alpha;
  float noise_seed;
  float x, y;
  bool load_from_canvas;
  float size;
  float scale;
  int32_t step;
  int32_t total;
  float* output;   // 7 × total floats
  float jitter_brightness, jitter_hue;
  float mix_rate;
  void* user;
  bb_sample_cb sample;
  bb_stamp_cb stamp;
  float noise_amp, noise_freq;
  float threshold;
};

bb_s* bb_new(int32_t count, float size, float length, float thickness);
void bb_free(bb_s* bb);
void bb_set_callbacks(bb_s* bb, bb_sample_cb sample, bb_stamp_cb stamp, void* user);
void bb_set_jitter(bb_s* bb, float aspectX, float aspectY, float brightness, float hue);
void bb_set_mix(bb_s* bb, int32_t start, float jitter, float rate);
void bb_set_noise(bb_s* bb, float amplitude, float frequency);
void bb_set_scale(bb_s* bb, float scale);
void bb_load_alpha(bb_s* bb, float alpha);
void bb_move_to(bb_s* bb, float x, float y);
// Null: the first step takes the canvas colours; else every bristle gets
// the colour with its brightness and hue jittered, alpha 1.
void bb_load(bb_s* bb, const float* color);
void bb_stroke_to(bb_s* bb, float x, float y);

// Packed colours 0xAARRGGBB; components are limited to 0..1 when packed.
uint32_t argb_pack(float r, float g, float b, float a);
void argb_unpack(uint32_t argb, float* rgba);
void argb_to_hsv(uint32_t argb, float* h, float* s, float* v);
uint32_t argb_from_hsv(float h, float s, float v);
