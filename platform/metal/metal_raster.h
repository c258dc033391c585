#pragma once
// Triangle set-up and span generation of the rasteriser: fixed-point edge
// functions (1/256 pixel), top-left fill rule, pixel centres at +0.5 and the
// standard 4-sample positions. Internal to the software GPU.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/metal/MTLShader.h"
#include "platform/metal/metal_types.h"

constexpr int kMTLSubpixel = 256;

// A vertex after the vertex function: clip-space position and varyings.
using MTLClipVertex = MTLVertexOut;

// A triangle ready for scan conversion.
struct MTLSetupTriangle {
  int64_t A[3], B[3], C[3];  // inside: A*px + B*py + C >= 0, p in 1/256 pixel
  double inv[3];             // 1 / (256 A): start of the exact row solve
  int32_t x0, x1, y0, y1;    // pixel bounds (exclusive ends): columns on the target, rows in the scissor
  double refX, refY;         // plane reference point (pixels)
  double z, dzdx, dzdy;      // window depth plane
  // With perspective (the vertices' clip w differ) the planes hold each
  // varying divided by w, and q is the plane of 1 / w: the varying at a
  // point is plane / q there. Without, q is 1 and the planes the varyings.
  double q, dqdx, dqdy;
  bool perspective;
  uint32_t planes;           // offset of this triangle's planes in the draw's pool
  uint32_t instance;
  bool front;
};

struct MTLRasterState {
  MTLViewport viewport;
  MTLScissorRect scissor;
  // The target's columns [0, targetWidth). A primitive's rows are set up
  // across them, not across the scissor's: a span starts at its row's
  // first covered pixel on the target whatever the scissor, so the values
  // its pixels take never depend on the scissor, which is applied to
  // columns when the rows are shaded (rows are set up inside it).
  int32_t targetWidth = 0;
  MTLCullMode cull = MTLCullModeNone;
  MTLWinding winding = MTLWindingClockwise;
  int varyings = 0;  // varyings interpolated
  // NDC limits that keep window coordinates inside the guard band: set by
  // MTLPrepareRasterState once the viewport is known.
  float guardX = 0, guardY = 0;
};

// Fills in what the state derives from its viewport (once per draw, not
// per triangle).
void MTLPrepareRasterState(MTLRasterState& state);

// Planes of one triangle in a pool (varyings, or varyings / w with
// perspective): for each varying v (count n), value at
// the reference point, then the n x-steps, then the n y-steps:
// pool[p + v] = value, pool[p + n + v] = ddx, pool[p + 2n + v] = ddy.
// Clips and sets up one triangle (three clip-space vertices), appending
// zero or more triangles to `out` and their planes to `pool`.
void MTLSetupTriangles(const MTLRasterState& state, const MTLClipVertex* v0,
                       const MTLClipVertex* v1, const MTLClipVertex* v2, uint32_t instance,
                       std::vector<MTLSetupTriangle>& out, std::vector<float>& pool);

// A parallelogram ready for scan conversion: two triangles that share a
// diagonal, rasterised as one. Coverage is exactly theirs (the outer edges
// with the top-left rule), and so are the varyings: both triangles' own
// set-up gives these planes.
struct MTLSetupQuad {
  // Made in place once per quad: set-up writes every field (the split
  // ones too), so a new one is not cleared first.
  MTLSetupQuad() {}
  int64_t A[4], B[4], C[4];  // outer edges, as in MTLSetupTriangle
  double inv[4];             // as in MTLSetupTriangle; 0 for a box (no row solve)
  int32_t x0, x1, y0, y1;    // pixel bounds (exclusive ends): columns on the target, rows in the scissor
  bool box;                  // axis-aligned: every row in [y0, y1) covers [x0, x1)
  double refX, refY;         // plane reference point (pixels)
  uint32_t planes;           // offset of the planes in the draw's pool
  uint32_t instance;
  bool front;
  // A split quad keeps each triangle's own planes: the shared diagonal
  // (the first triangle's edge, inside where A x + B y + C >= 0) divides
  // each row into a left part, shaded with `planes`, and a right part,
  // shaded with `planes2` (reference point refX2, refY2).
  bool split;
  int64_t diagA, diagB, diagC;
  bool firstLeft;  // the first triangle is the left part
  double refX2, refY2;
  uint32_t planes2;
};

// Sets up triangles (a, b, c) and (d, e, f), given in draw order, as one
// quad when they share an edge (by vertex address), their four corners form
// a parallelogram in window coordinates, both face the same way, every
// vertex lies inside the clip volume at one clip w and both triangles set
// up the same interpolation planes (or, with `split`, planes of their
// own: a split quad); appends it (unless culled or empty) and returns
// true. False when they do not form such a quad: the caller sets them up
// as triangles.
bool MTLTrySetupQuad(const MTLRasterState& state, const MTLClipVertex* const first[3],
                  const MTLClipVertex* const second[3], uint32_t instance,
                  std::vector<MTLSetupQuad>& out, std::vector<float>& pool, bool split = false);

// The roles of the four corners (0-3) of an instanced quad draw whose six
// indices name them: found once a draw, for MTLTrySetupBox.
struct MTLQuadCorners {
  int first[3];   // the first triangle's corners
  int fourth;     // the second's corner off the first
  int second[3];  // the second's corners as 0-2 (first[0..2]) or 3 (fourth)
  // Around the quad the way the first triangle runs: its corner the
  // second lacks, the next of its corners, `fourth`, its last corner.
  int ring[4];
};

// The roles of corners `corner[0..5]` (two triangles of three different
// corners each, sharing two): false for any other shape.
bool MTLQuadCornersOf(const int corner[6], MTLQuadCorners* roles);

// What MTLTrySetupQuad makes of the two triangles `roles` names over
// `corners`, for the quads stamps draw: four corners at clip w 1 inside
// the clip volume whose sides run along the axes in clip space, so a box
// once snapped. It skips what such a quad does not need (finding the
// corners' roles, the w division, the parallelogram and box checks, half
// of the snaps) and makes the same quad and planes, bit for bit. False
// for any other quad (left to MTLTrySetupQuad) and wherever
// MTLTrySetupQuad returns false.
bool MTLTrySetupBox(const MTLRasterState& state, const MTLQuadCorners& roles, const MTLClipVertex* corners,
                    uint32_t instance, std::vector<MTLSetupQuad>& out, std::vector<float>& pool,
                    bool split = false);

// The boxes of one draw set up one after another, each as MTLTrySetupBox
// sets it up, bit for bit. What a draw holds fixed (its state's culling,
// winding and varying count, its corners' roles, whether it splits) is
// compared with the box this thread kept once, not box by box; each box
// then compares only its own inputs (its size and its corners' varyings).
// A box moved from the kept one takes the planes it placed last again
// while they are still the pool's last floats (nothing was added since).
// One run sets up into one pool, which only grows while the run lasts;
// `state` outlives the run.
class MTLBoxRun {
 public:
  MTLBoxRun(const MTLRasterState& state, const MTLQuadCorners& roles, bool split);
  bool take(const MTLClipVertex* corners, uint32_t instance, std::vector<MTLSetupQuad>& out,
            std::vector<float>& pool);

 private:
  const MTLRasterState& state_;
  MTLQuadCorners roles_;
  bool split_;
  bool fixedKnown_ = false;     // the kept box was made under this run's fixed inputs
  uint64_t seen_ = UINT64_MAX;  // the kept box's generation those were compared with (none yet)
  // Where this run last placed the kept box's planes, and the pool's size
  // just after (SIZE_MAX: nowhere since the kept box changed).
  uint32_t planesAt_ = 0;
  size_t planesEnd_ = SIZE_MAX;
};

// Where each row of a split quad divides: the first pixel of its right
// part, from rows [y0, y1)'s covered spans xs, xe (the pixels of row y
// left of xm[y - y0] take the left part's planes).
void MTLQuadSplitRows(const MTLSetupQuad& q, int y0, int y1, const int32_t* xs, const int32_t* xe,
                      int32_t* xm);

// MTLQuadSplitRows for a box (every row covers [q.x0, q.x1), as xs and xe
// say), the same row by row: the clamped steps of a diagonal that moves by
// whole pixels a row, without the stepper or the rows' spans.
void MTLBoxSplitRows(const MTLSetupQuad& q, int y0, int y1, const int32_t* xs, const int32_t* xe, int32_t* xm);

// Covered pixel range [*xs, *xe) of row y of a quad (single sample at the
// pixel centre); empty when *xs >= *xe.
void MTLQuadRowSpan(const MTLSetupQuad& q, int y, int* xs, int* xe);

// Covered pixel range [*xs, *xe) of row y for the sample offset (sx, sy)
// (1/256 pixel within the pixel); empty when *xs >= *xe. Clamped to the
// triangle's bounds.
void MTLRowSpan(const MTLSetupTriangle& t, int y, int sx, int sy, int* xs, int* xe);

// The spans of a triangle or quad over consecutive rows, for one sample
// position: each edge's crossing is stepped from row to row in exact
// integer arithmetic (a fixed quotient a row, plus one where the remainder
// runs out), giving exactly the spans MTLRowSpan and MTLQuadRowSpan give.
struct MTLRowStepper {
  // Edges 0 and 2 bound the span from the left (A > 0), edges 1 and 3
  // from the right (A < 0); a side with one edge has a still one that
  // bounds nothing. Each row x moves by q, and by one more where the
  // remainder d, less `step`, falls below zero (m is then added back).
  // Flat edges (A = 0) bound the rows instead: rows first..last, counted
  // from the first stepped.
  int64_t x[4], d[4], q[4], step[4], m[4];
  int64_t row = 0, first = 0, last = 0;
  int32_t x0 = 0, x1 = 0;  // pixel bounds

  // The covered pixels [*xs, *xe) of the current row (empty when
  // *xs >= *xe), then on to the next row.
  void next(int* xs, int* xe) {
    const int64_t lo = std::max<int64_t>(x0, std::max(x[0], x[2]));
    int64_t hi = std::min<int64_t>(static_cast<int64_t>(x1) - 1, std::min(x[1], x[3]));
    if (row < first || row > last) hi = lo - 1;
    ++row;
    for (int e = 0; e < 4; ++e) {
      d[e] -= step[e];
      const int64_t under = d[e] >> 63;  // -1 where d fell below zero (no branch to mispredict)
      x[e] += q[e] - under;
      d[e] += m[e] & under;
    }
    *xs = static_cast<int>(lo);
    *xe = static_cast<int>(std::max(lo, hi + 1));
  }
};

// Starts a stepper at row y of a triangle, for the sample offset (sx, sy)
// (1/256 pixel within the pixel).
void MTLRowStepperBegin(MTLRowStepper& s, const MTLSetupTriangle& t, int y, int sx, int sy);
// Starts a stepper at row y of a quad (single sample at the pixel centre;
// not for boxes).
void MTLRowStepperBegin(MTLRowStepper& s, const MTLSetupQuad& q, int y);

// Standard sample positions in 1/256 pixel: one sample at the centre, or the
// four of 4x multisampling.
extern const int kMTLSamplePositions1[1][2];
extern const int kMTLSamplePositions4[4][2];
