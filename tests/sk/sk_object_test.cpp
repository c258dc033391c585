// Engine objects and the small value helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "sk/sk_object.h"
#include "sk/sk_value.h"

namespace {

struct Probe : sk_object {
  explicit Probe(bool* gone) : gone_(gone) {}
  ~Probe() override { *gone_ = true; }
  bool* gone_;
};

TEST(SkObject, ReferenceCountingAndLiveCount) {
  int32_t before = sk_object_live_count();
  bool gone = false;
  auto* p = new Probe(&gone);
  EXPECT_EQ(p->ref_count, 1u);
  EXPECT_EQ(sk_object_live_count(), before + 1);
  add_ref(p);
  release(p);
  EXPECT_FALSE(gone);
  release(p);
  EXPECT_TRUE(gone);
  EXPECT_EQ(sk_object_live_count(), before);
  release_if_set(nullptr);
}

TEST(SkObjectDeath, ZeroCountIsAProgrammingError) {
  EXPECT_DEATH(
      {
        bool gone = false;
        Probe p(&gone);
        p.ref_count = 0;
        add_ref(&p);
      },
      "ref_count");
  EXPECT_DEATH(
      {
        bool gone = false;
        Probe p(&gone);
        p.ref_count = 0;
        release(&p);
      },
      "ref_count");
}

TEST(SkValue, ColoursAndFormats) {
  sk_color_t c = sk_color_make(1, 1, 1, 1);
  EXPECT_EQ(c.a, 1.0f);
  EXPECT_EQ(sk_format_bpp(0), 1u);
  EXPECT_EQ(sk_format_bpp(1), 2u);
  EXPECT_EQ(sk_format_bpp(2), 4u);
  EXPECT_EQ(sk_format_bpp(sk_format_rgba16), 8u);
}

TEST(SkValueDeath, OutOfRangeColoursAndFormats) {
  EXPECT_DEATH(sk_color_make(1.0001f, 0, 0, 0), "r >= 0 && r <= 1");
  EXPECT_DEATH(sk_color_make(0, 1.0001f, 0, 0), "g >= 0 && g <= 1");
  EXPECT_DEATH(sk_color_make(0, 0, -0.1f, 0), "b >= 0 && b <= 1");
  EXPECT_DEATH(sk_color_make(0, 0, 0, 1.0001f), "a >= 0 && a <= 1");
  EXPECT_DEATH(sk_format_bpp(4), "0");
  EXPECT_DEATH(sk_rect_intersect(sk_rect_make(0, 0, -1, 1), sk_rect_make(0, 0, 1, 1)), "r1.w >= 0 && r1.h >= 0");
}

void expect_rect(sk_rect_t r, float x, float y, float w, float h) {
  EXPECT_FLOAT_EQ(r.x, x);
  EXPECT_FLOAT_EQ(r.y, y);
  EXPECT_FLOAT_EQ(r.w, w);
  EXPECT_FLOAT_EQ(r.h, h);
}

TEST(SkValue, Rectangles) {
  sk_rect_t a = sk_rect_make(1, 2, 3, 4);
  sk_rect_t empty = sk_rect_make(50, 50, 0, 10);
  expect_rect(sk_rect_union(empty, a), 1, 2, 3, 4);
  expect_rect(sk_rect_union(a, empty), 1, 2, 3, 4);
  expect_rect(sk_rect_union(a, sk_rect_make(10, -1, 1, 1)), 1, -1, 10, 7);
  // Sharing an edge is not overlapping.
  EXPECT_FALSE(sk_rect_overlaps(sk_rect_make(0, 0, 10, 10), sk_rect_make(10, 0, 5, 5)));
  EXPECT_TRUE(sk_rect_overlaps(sk_rect_make(0, 0, 10, 10), sk_rect_make(9, 9, 5, 5)));
  EXPECT_FALSE(sk_rect_overlaps(empty, a));
  expect_rect(sk_rect_intersect(sk_rect_make(0, 0, 10, 10), sk_rect_make(5, 6, 10, 10)), 5, 6, 5, 4);
  expect_rect(sk_rect_intersect(sk_rect_make(0, 0, 10, 10), sk_rect_make(0, 10, 10, 10)), 0, 0, 0, 0);
  expect_rect(sk_rect_round_out(sk_rect_make(0.5f, -0.5f, 1.0f, 1.25f)), 0, -1, 2, 2);
  EXPECT_TRUE(sk_rect_is_empty(sk_rect_zero()));
}

TEST(SkValue, Transforms) {
  sk_rect_t r = sk_rect_make(2, 3, 10, 20);
  expect_rect(sk_xform_rect(sk_xform_identity(), r), 2, 3, 10, 20);
  sk_rect_t turned = sk_xform_rect(sk_xform_rotate(sk_xform_identity(), static_cast<float>(M_PI / 2)), r);
  EXPECT_NEAR(turned.w, 20, 1e-4);
  EXPECT_NEAR(turned.h, 10, 1e-4);
  sk_xform_t m = sk_xform_translate(sk_xform_scale(sk_xform_identity(), 2, 3), 5, 7);
  EXPECT_EQ(m.tx, 10);  // translation in the scaled coordinates
  EXPECT_EQ(m.ty, 21);
  expect_rect(sk_xform_rect(m, sk_rect_make(0, 0, 1, 1)), 10, 21, 2, 3);
}

}  // namespace
