// The Voronoi cells of the pixel tool: jittered sites on a square grid,
// each cell the part of a square around its site kept by the half-planes
// toward its eight neighbours (pulled toward the site by the inset).
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "brushes/settings/BrushPixelsSettings.h"
#include "brushes/tools/BrushPixels.h"

namespace {

struct VoronoiTables {
  int perm[256];
  float rnd[256][3];
};

// Built once per process from srand(4919), so the pattern never changes.
const VoronoiTables& voronoi_tables() {
  static VoronoiTables t;
  static std::once_flag once;
  std::call_once(once, [] {
    std::srand(4919);
    for (int k = 0; k < 256; ++k) t.perm[k] = k;
    for (int k = 0; k < 256; ++k) std::swap(t.perm[k], t.perm[std::rand() & 255]);
    for (auto& r : t.rnd)
      for (float& v : r) v = float(std::rand()) * 0x1p-31f;
  });
  return t;
}

struct P2 {
  float x, y;
};

P2 site(const VoronoiTables& t, int i, int j) {
  const float e = 2 * t.rnd[t.perm[(t.perm[(t.perm[0] + j) & 255] + i) & 255]][0] - 1;
  return {float(i) + 0.25f * e, float(j) + 0.25f * e};
}

// Clips a convex polygon to ν·p + δ > 0.
int clip(P2* poly, int n, P2 nu, float delta) {
  float e[12];
  int side[12];
  bool anyIn = false, anyOut = false;
  for (int i = 0; i < n; ++i) {
    e[i] = nu.x * poly[i].x + nu.y * poly[i].y + delta;
    side[i] = e[i] > 1e-8f ? 1 : (e[i] < -1e-8f ? -1 : 0);
    anyIn |= side[i] > 0;
    anyOut |= side[i] < 0;
  }
  if (!anyOut) return n;
  if (!anyIn) return 0;
  P2 out[12];
  int m = 0;
  for (int i = 0; i < n && m < 12; ++i) {
    const int j = (i + 1) % n;
    if (side[i] >= 0) out[m++] = poly[i];
    if (side[i] != 0 && side[j] != 0 && side[i] != side[j] && m < 12) {
      const float s = e[i] / (e[i] - e[j]);
      out[m++] = {poly[i].x + s * (poly[j].x - poly[i].x), poly[i].y + s * (poly[j].y - poly[i].y)};
    }
  }
  for (int i = 0; i < m; ++i) poly[i] = out[i];
  return m;
}

}  // namespace

std::vector<CGPoint> BrushPixels::voronoiCell(float x, float y, float inset) {
  const VoronoiTables& t = voronoi_tables();
  const float G = 0.75f * _settings->size();
  if (!(G > 0) || inset > 0.999f) return {};
  const int w = int((x + G / 2) / G), b = int((y + G / 2) / G);
  const P2 c = site(t, w, b);
  const int around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
  const float k = 0.5f - 0.5f * inset;
  P2 poly[12] = {{float(w - 2), float(b - 2)}, {float(w + 2), float(b - 2)}, {float(w + 2), float(b + 2)},
                 {float(w - 2), float(b + 2)}};
  int n = 4;
  for (const auto& d : around) {
    const P2 nb = site(t, w + d[0], b + d[1]);
    const P2 m = {c.x + k * (nb.x - c.x), c.y + k * (nb.y - c.y)};
    P2 nu = {c.x - m.x, c.y - m.y};
    const float len = std::sqrt(nu.x * nu.x + nu.y * nu.y);
    nu = len > 0 ? P2{nu.x / len, nu.y / len} : P2{0, 0};
    n = clip(poly, n, nu, -(nu.x * m.x + nu.y * m.y));
  }
  std::vector<CGPoint> cell;
  for (int i = 0; i < n; ++i) cell.push_back(CGPointMake(G * poly[i].x, G * poly[i].y));
  return cell;
}
