/*
 * Checks geometry by numbers rather than by rendered pixels: polygon clipping is tested directly,
 * and the drawing routines are run inside an ImGui frame so that the vertices they emit can be
 * read back. Most drawing tests go through painted(), which gives one call a frame of its own and
 * returns a copy of its vertices. The layer test drives the frame by hand instead, because it
 * needs input claims and paint order to be seen across calls and frames. Expected positions and
 * colours are worked out from the input rectangles, so many checks depend on the order in which
 * vertices are emitted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "fixture.h"
#include "gfx/art.h"
#include "gfx/icons.h"
#include "gfx/shapes.h"

namespace tl {
namespace {

// Shoelace formula. The absolute value makes the result independent of winding, and an empty
// polygon gives 0 because the loop, and with it the modulo by the size, never runs. For (2,2),
// (4,2), (4,4) the terms are -4, 8 and 0, so the area is 2.
float area(const Polygon& p) {
  float a = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    ImVec2 u = p[k], v = p[(k + 1) % p.size()];
    a += u.x * v.y - u.y * v.x;
  }
  return std::fabs(a) * 0.5f;
}

TEST(ClipPolygon, Table) {
  const Polygon square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Polygon square_cw(square.rbegin(), square.rend());
  const Polygon inner{{2, 2}, {4, 2}, {4, 4}};
  const Polygon far{{20, 20}, {30, 20}, {30, 30}};
  const Polygon half_over{{5, -5}, {15, -5}, {15, 5}, {5, 5}};
  struct Case {
    const char* name;
    Polygon subject, clip;
    float area;
  };
  // half_over covers x 5..15 and y -5..5, so a 10 by 10 square at the origin keeps x 5..10 and y
  // 0..5, which is 25. An empty clip means no clipping: the subject keeps its full 100.
  const Case cases[] = {
      {"inside", inner, square, 2},      {"outside", far, square, 0},         {"quarter", half_over, square, 25},
      {"empty clip", half_over, {}, 100}, {"clockwise clip", half_over, square_cw, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Polygon out = clip_polygon(c.subject, c.clip);
    EXPECT_NEAR(area(out), c.area, 1e-4f);
    // Zero area alone would also accept a collapsed sliver, so a subject that misses the clip must
    // return no points at all.
    if (c.area == 0) {
      EXPECT_TRUE(out.empty());
    }
  }
  // A subject wholly inside comes back unchanged, and the winding of the
  // clip does not matter.
  EXPECT_EQ(clip_polygon(inner, square).size(), inner.size());
  Polygon a = clip_polygon(half_over, square), b = clip_polygon(half_over, square_cw);
  // The comparison is index by index, so both windings have to give the same points in the same
  // order and from the same starting point, not just the same shape.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_FLOAT_EQ(a[i].x, b[i].x);
    EXPECT_FLOAT_EQ(a[i].y, b[i].y);
  }
}

class Shapes : public ::testing::Test {
protected:
  test::GfxFrame frame;
  // The vertices painted by one call, read from a frame of their own.
  template <class F>
  std::vector<ImDrawVert> painted(F&& paint) {
    // The order matters: restart() drops what earlier calls left in the frame, finish() hands over
    // the draw list, and the vertices are copied before begin() is called. The returned vector
    // therefore stays valid while ImGui refills its draw lists for later frames.
    frame.restart();
    Painter p = frame.painter();
    paint(p);
    ImDrawList* list = frame.finish();
    std::vector<ImDrawVert> out(list->VtxBuffer.begin(), list->VtxBuffer.end());
    frame.begin();
    return out;
  }
  // Unpacks the 32-bit vertex colour so that tests can compare it with a Color or look at single
  // channels.
  static Color col(const ImDrawVert& v) { return Color::from_packed(v.col); }
};

TEST_F(Shapes, StraightGradients) {
  const Color a{255, 0, 0, 255}, b{0, 0, 255, 255};
  const Rect r{{100, 50}, {300, 90}};
  const GradientStop full[] = {{0, a}, {1, b}};
  auto v = painted([&](Painter& p) { paint_gradient_rect(p, r, false, full); });
  // Two stops make one band, a single quad. Its first vertex carries the first stop's colour at
  // the left edge and its last vertex the second stop's colour.
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].pos.x, 100.0f);
  EXPECT_EQ(v[2].pos.x, 300.0f);
  EXPECT_EQ(col(v[0]), a);
  EXPECT_EQ(col(v[3]), b);
  // Stops at 0.25 and 0.75 leave the outer quarters unpainted.
  const GradientStop mid[] = {{0.25f, a}, {0.75f, b}};
  v = painted([&](Painter& p) { paint_gradient_rect(p, r, true, mid); });
  ASSERT_EQ(v.size(), 4u);
  // With true the gradient runs downwards. The rectangle starts at y 50 and is 40 high, so the
  // stops fall at 50 + 0.25 × 40 = 60 and 50 + 0.75 × 40 = 80.
  EXPECT_EQ(v[0].pos.y, 60.0f);
  EXPECT_EQ(v[1].pos.x, 300.0f);
  EXPECT_EQ(v[3].pos.y, 80.0f);
}

TEST_F(Shapes, AngledGradient) {
  const Color a{255, 0, 0, 255}, b{0, 0, 255, 255};
  const Rect r{{0, 0}, {320, 80}};
  const GradientStop one[] = {{0.5f, a}};
  auto v = painted([&](Painter& p) { paint_angled_gradient(p, r, one); });
  // 297 is 33 columns by 9 rows of grid vertices, stored row by row; the indices used below depend
  // on this layout. A single stop colours the whole grid, before and after its position.
  ASSERT_EQ(v.size(), 297u);
  EXPECT_TRUE(std::all_of(v.begin(), v.end(), [&](const ImDrawVert& x) { return col(x) == a; }));
  // Two stops at the same place: a sharp switch, no division by zero.
  const GradientStop sharp[] = {{0.5f, a}, {0.5f, b}};
  v = painted([&](Painter& p) { paint_angled_gradient(p, r, sharp); });
  EXPECT_EQ(col(v[0]), a);     // top-left corner: 0
  EXPECT_EQ(col(v[296]), b);   // bottom-right corner: 1
  const GradientStop two[] = {{0, a}, {1, b}};
  v = painted([&](Painter& p) { paint_angled_gradient(p, r, two); });
  EXPECT_EQ(col(v[0]), a);
  EXPECT_EQ(col(v[296]), b);
  // Row 4 of 0..8 and column 16 of 0..32 is index 148. Red falls from 255 to 0 while blue rises,
  // so both are 127.5 here and the tolerance of 1 allows rounding either way.
  Color centre = col(v[4 * 33 + 16]);  // the middle vertex: half way
  EXPECT_NEAR(centre.r, 128, 1);
  EXPECT_NEAR(centre.b, 128, 1);
}

// Shapes with nothing to show have to return before adding vertices: a clip that misses the
// rectangle, a fully transparent colour, a polyline of two points, or a painter whose opacity is
// 0.
TEST_F(Shapes, NothingIsAddedForInvisibleOrDegenerateShapes) {
  const Rect r{{10, 10}, {50, 50}};
  const ImVec2 far_clip[] = {{200, 200}, {300, 200}, {300, 300}};
  const ImVec2 near_clip[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  // These checks read vertices only, so the handle is passed along and never looked into.
  TextureId tex = reinterpret_cast<TextureId>(std::uintptr_t(7));
  EXPECT_TRUE(painted([&](Painter& p) { paint_clipped_texture(p, tex, r, {{0, 0}, {1, 1}}, {255, 255, 255, 255}, far_clip); }).empty());
  EXPECT_TRUE(painted([&](Painter& p) { paint_clipped_texture(p, tex, r, {{0, 0}, {1, 1}}, {0, 0, 0, 0}, near_clip); }).empty());
  EXPECT_TRUE(painted([&](Painter& p) { paint_polyline(p, {{0, 0}, {5, 5}}, {255, 0, 0, 255}); }).empty());
  EXPECT_TRUE(painted([&](Painter& p) { paint_polyline(p, {{0, 0}, {5, 5}, {0, 5}}, {0, 0, 0, 0}); }).empty());
  EXPECT_TRUE(painted([&](Painter& p) { paint_drop_shadow(p, r, 4, 8, 2, {0, 0, 0, 0}); }).empty());
  EXPECT_TRUE(painted([&](Painter& p) { paint_legend_art(p, {}, tex, r, {0, 0, 0, 0}); }).empty());
  EXPECT_TRUE(painted([&](Painter& p) { paint_rect(p.with_opacity(0), r, {255, 0, 0, 255}); }).empty());

  // A clip that cuts the rectangle: a fan over the cut polygon, its texture
  // coordinates mapped from the rectangle.
  auto v = painted([&](Painter& p) { paint_clipped_texture(p, tex, r, {{0, 0}, {1, 1}}, {255, 255, 255, 255}, near_clip); });
  // The clip cuts the 10..50 square down to 10..40 on both axes, leaving four corners. The texture
  // is cropped, not squeezed: at x 40 the coordinate is (40 - 10) / 40 = 0.75, not 1.
  ASSERT_EQ(v.size(), 4u);
  for (const ImDrawVert& x : v) {
    EXPECT_FLOAT_EQ(x.uv.x, (x.pos.x - 10) / 40);
    EXPECT_FLOAT_EQ(x.uv.y, (x.pos.y - 10) / 40);
  }
  // Mirrored art samples u 1 at its left edge.
  v = painted([&](Painter& p) { paint_legend_art(p, {{}, true}, tex, r, {255, 255, 255, 255}); });
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].pos.x, 10.0f);
  EXPECT_EQ(v[0].uv.x, 1.0f);
}

// Anti-aliased, the solid part of a fill lies inside the shape and only its
// fringe outside, whichever way round the points are given.
TEST_F(Shapes, FillsKeepTheirFringeOutsideForEitherWinding) {
  // ImGui then adds a transparent outer vertex beside each solid one. It finds outwards from the
  // order of the points, so a wrong winding would push the solid part out of the shape.
  ImGui::GetStyle().AntiAliasedFill = true;
  const ImVec2 a{100, 100}, b{140, 80}, c{140, 120};
  auto inside = [&](ImVec2 q) {
    // The sign of this cross product tells on which side of the line from u to v the point q lies.
    auto side = [&](ImVec2 u, ImVec2 v) { return (v.x - u.x) * (q.y - u.y) - (v.y - u.y) * (q.x - u.x); };
    const float s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
    // A point is inside when it is on the same side of the three edges, whichever sign that is.
    // For (125, 100) the values are 500, 600 and 500; for (90, 100) the first is -200 and the
    // second 2000, so it is outside. The small tolerance admits points on an edge.
    return (s1 >= -1e-3f && s2 >= -1e-3f && s3 >= -1e-3f) || (s1 <= 1e-3f && s2 <= 1e-3f && s3 <= 1e-3f);
  };
  const struct {
    const char* name;
    std::function<void(Painter&)> paint;
  } cases[] = {
      {"triangle clockwise", [&](Painter& p) { paint_triangle(p, a, b, c, {255, 255, 255, 255}); }},
      {"triangle counter-clockwise", [&](Painter& p) { paint_triangle(p, a, c, b, {255, 255, 255, 255}); }},
      {"polygon clockwise", [&](Painter& p) { paint_polyline(p, {a, b, c}, {255, 255, 255, 255}); }},
      {"polygon counter-clockwise", [&](Painter& p) { paint_polyline(p, {a, c, b}, {255, 255, 255, 255}); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto verts = painted([&](Painter& p) { k.paint(p); });
    int solid = 0;
    for (const ImDrawVert& v : verts) {
      if (col(v).a == 0) continue;
      ++solid;
      EXPECT_TRUE(inside(v.pos)) << v.pos.x << ", " << v.pos.y;
    }
    // One solid vertex per corner. The count also keeps the test from passing when nothing was
    // painted, since the loop would then check nothing.
    EXPECT_EQ(solid, 3);
  }
  // Checks on exact vertex counts, such as four for a filled square, would not hold with a fringe
  // added.
  ImGui::GetStyle().AntiAliasedFill = false;
}

TEST_F(Shapes, HeartIsSymmetricWithItsNotchAndTip) {
  const Rect r{{100, 100}, {140, 140}};
  std::vector<ImVec2> pts = heart_points(r);
  ASSERT_EQ(pts.size(), 48u);
  // Point 0 is the notch, at 120 - 9.68 = 110.32, and point 24 the tip, at 120 + 18.72 = 138.72.
  EXPECT_NEAR(pts[0].y, 120 - 0.242f * 40, 0.05f);
  EXPECT_NEAR(pts[24].y, 120 + 0.468f * 40, 0.05f);
  // Point i mirrors point 48 - i across x = 120, for example 12 and 36. The notch and the tip lie
  // on that axis and are left out; starting at 0 would also read index 48, one past the end.
  for (int i = 1; i < 24; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(pts[std::size_t(i)].x - 120, 120 - pts[std::size_t(48 - i)].x, 1e-3f);
    EXPECT_NEAR(pts[std::size_t(i)].y, pts[std::size_t(48 - i)].y, 1e-3f);
    EXPECT_GT(pts[std::size_t(i)].x, 120.0f);  // the right lobe first
  }
}

TEST_F(Shapes, DropShadowClampsItsOffsetAndKeepsItsInset) {
  const Rect r{{100, 100}, {200, 160}};
  auto bounds = [](const std::vector<ImDrawVert>& v) {
    // Starts inside out so that the first vertex sets both corners. With no vertices it stays that
    // way and the comparisons below fail.
    Rect b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (const ImDrawVert& x : v) {
      b.min = {std::min(b.min.x, x.pos.x), std::min(b.min.y, x.pos.y)};
      b.max = {std::max(b.max.x, x.pos.x), std::max(b.max.y, x.pos.y)};
    }
    return b;
  };
  struct Case {
    float offset, blur;
    float top, bottom;  // of the painted area, blur included
  };
  // Top is 100 + inset - blur / 2 + offset, and bottom is 160 - inset + blur / 2 + offset. The
  // first case gives 115 and 177. An offset of 200 is held at 127, -2.7 is cut toward zero to -2,
  // and a blur of 999 is held at 255, reaching out 127.5.
  const Case cases[] = {{16, 30, 100 + 14 + 16 - 15, 160 - 14 + 16 + 15},
                        {200, 0, 100 + 14 + 127, 160 - 14 + 127},
                        {-2.7f, 0, 100 + 14 - 2, 160 - 14 - 2},
                        {0, 999, 100 + 14 - 127.5f, 160 - 14 + 127.5f}};  // blur up to 255
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Rect b = bounds(painted([&](Painter& p) { paint_drop_shadow(p, r, c.offset, c.blur, 14, {0, 0, 0, 120}); }));
    EXPECT_FLOAT_EQ(b.min.y, c.top);
    EXPECT_FLOAT_EQ(b.max.y, c.bottom);
  }
}

TEST_F(Shapes, IconsScaleWithTheWidthAndUnknownNamesDrawTheSquare) {
  // Both rectangles start at the origin, so doubling the width has to double each coordinate
  // exactly, with no shift to allow for.
  const Rect r{{0, 0}, {18, 18}}, wide{{0, 0}, {36, 36}};
  for (std::string_view name : icon_names()) {
    SCOPED_TRACE(name);
    auto small = painted([&](Painter& p) { paint_icon(p, name, r, {255, 255, 255, 255}); });
    auto big = painted([&](Painter& p) { paint_icon(p, name, wide, {255, 255, 255, 255}); });
    ASSERT_FALSE(small.empty());
    // Curves must use the same number of points at both sizes, otherwise pairing vertices by index
    // would compare unrelated points.
    ASSERT_EQ(small.size(), big.size());
    for (std::size_t i = 0; i < small.size(); ++i) {
      EXPECT_NEAR(big[i].pos.x, small[i].pos.x * 2, 1e-3f);
      EXPECT_NEAR(big[i].pos.y, small[i].pos.y * 2, 1e-3f);
    }
  }
  // Changing only the height moves nothing of a known icon.
  auto tall = painted([&](Painter& p) { paint_icon(p, "gem", {{0, 0}, {18, 40}}, {255, 255, 255, 255}); });
  auto square = painted([&](Painter& p) { paint_icon(p, "gem", r, {255, 255, 255, 255}); });
  ASSERT_EQ(tall.size(), square.size());
  for (std::size_t i = 0; i < tall.size(); ++i) EXPECT_EQ(tall[i].pos.y, square[i].pos.y);

  // Names are matched exactly: a capital letter or a trailing blank makes a name unknown.
  for (std::string_view name : {"", "Gem", "nope", "download "}) {
    SCOPED_TRACE(name);
    auto v = painted([&](Painter& p) { paint_icon(p, name, {{0, 0}, {18, 30}}, {255, 255, 255, 255}); });
    // The fallback square does follow the height, unlike a known icon: the centre of an 18 by 30
    // rectangle is (9, 15), so the square spans 6..12 and 12..18.
    ASSERT_EQ(v.size(), 4u);  // one filled 6-unit square around the centre
    EXPECT_FLOAT_EQ(v[0].pos.x, 6.0f);
    EXPECT_FLOAT_EQ(v[0].pos.y, 12.0f);
    EXPECT_FLOAT_EQ(v[2].pos.x, 12.0f);
    EXPECT_FLOAT_EQ(v[2].pos.y, 18.0f);
  }
  // The refresh arcs: 17 points each, the first over the top of the circle.
  std::vector<ImVec2> upper = icon_arc(r, 200, 340);
  // 17 points make 16 steps of 8.75°, so point 8 is at 200 + 70 = 270°. With y pointing down, that
  // is the top of the circle, at 9 - 6 = 3.
  ASSERT_EQ(upper.size(), 17u);
  EXPECT_NEAR(upper[8].y, 3.0f, 1e-4f);  // 270°: 6 units above the centre
  // The launcher icon's two content bars are drawn faded to 0.6.
  auto launcher = painted([&](Painter& p) { paint_icon(p, "launcher", r, {200, 100, 50, 255}); });
  // Colours are premultiplied, so fading scales the four channels together: 200, 100, 50 and 255
  // times 0.6. The bars are painted last, which is why the last vertex shows them.
  EXPECT_EQ(col(launcher.back()), (Color{120, 60, 30, 153}));
}

TEST_F(Shapes, LayersClipsAndInputClaims) {
  Canvas& c = frame.canvas();
  frame.restart();
  Painter page = frame.painter(Layer::normal).with_clip({{200, 87}, {1060, 700}});
  EXPECT_TRUE(page.hits({300, 300}));
  EXPECT_FALSE(page.hits({100, 300}));  // the clip bounds hit-testing too
  // A claim blocks the layers below it inside its rectangle; its own layer and those above still
  // receive the pointer.
  c.claim_input(Layer::foreground, {{250, 250}, {400, 400}});
  EXPECT_FALSE(page.hits({300, 300}));
  EXPECT_TRUE(frame.painter(Layer::foreground).hits({300, 300}));
  EXPECT_TRUE(frame.painter(Layer::top).hits({300, 300}));
  // The claim holds through the next frame (the page draws before its overlay).
  frame.restart();
  EXPECT_FALSE(frame.painter(Layer::normal).hits({300, 300}));
  frame.restart();
  // The claim was not repeated in the frame before this one, so it has lapsed.
  EXPECT_TRUE(frame.painter(Layer::normal).hits({300, 300}));

  // Layers merge in order whatever order they were painted in (vertices
  // stay in painting order; the triangles that use them follow the layers).
  frame.restart();
  paint_rect(frame.painter(Layer::top), {{0, 0}, {1, 1}}, {3, 3, 3, 255});
  paint_rect(frame.painter(Layer::normal), {{0, 0}, {1, 1}}, {1, 1, 1, 255});
  paint_rect(frame.painter(Layer::foreground), {{0, 0}, {1, 1}}, {2, 2, 2, 255});
  ImDrawList* list = frame.finish();
  ASSERT_EQ(list->IdxBuffer.Size, 18);
  // Each rectangle uses six indices, so entry layer * 6 is the first index of that layer. The
  // colour is looked up through the index because vertex order would give the painting order: 3,
  // 1, 2.
  for (int layer = 0; layer < 3; ++layer) {
    SCOPED_TRACE(layer);
    EXPECT_EQ(col(list->VtxBuffer[list->IdxBuffer[layer * 6]]).r, layer + 1);
  }
  frame.begin();
}

TEST(Animations, EaseTowardTheFlagAndTurnBackFromWhereTheyAre) {
  Animations a;
  const auto id = ui_id("opt-change", "h");
  EXPECT_EQ(a.animate(id, false, 0.15f, Easing::cubic_out, 0.0), 0.0f);  // starts at its flag
  EXPECT_FALSE(a.busy());
  // Progress moves by the time since the previous call: 0.075 of 0.15 seconds is half way, and
  // cubic-out gives 1 - 0.5³ = 0.875. Turning back for another 0.0375 seconds takes progress from
  // 0.5 to 0.25.
  float mid = a.animate(id, true, 0.15f, Easing::cubic_out, 0.075);
  EXPECT_NEAR(mid, ease(Easing::cubic_out, 0.5f), 1e-5f);
  EXPECT_NEAR(mid, 0.875f, 1e-5f);
  EXPECT_TRUE(a.busy());
  // Turning back half-way retraces the curve from where it is.
  EXPECT_NEAR(a.animate(id, false, 0.15f, Easing::cubic_out, 0.075 + 0.0375), ease(Easing::cubic_out, 0.25f), 1e-5f);
  // A long gap between calls stops exactly at the end value instead of overshooting.
  EXPECT_EQ(a.animate(id, true, 0.15f, Easing::cubic_out, 10.0), 1.0f);
  // The animation has already arrived, so asking for it again in a new frame must not mark that
  // frame as busy.
  a.begin_frame();
  EXPECT_EQ(a.animate(id, true, 0.15f, Easing::cubic_out, 11.0), 1.0f);
  EXPECT_FALSE(a.busy());
  // Ids have to differ by their second part, and from the id without one, yet be equal for equal
  // input, because animation state is found again by id from call to call.
  EXPECT_NE(ui_id("nav", 3), ui_id("nav", 4));
  EXPECT_NE(ui_id("nav", 3), ui_id("nav"));
  EXPECT_EQ(ui_id("a", "b"), ui_id("a", "b"));
}

}  // namespace
}  // namespace tl
