/*
 * Builds shapes as triangles in a painter's layer. Each paint function returns early when nothing
 * would show, tints its colours with the painter's opacity, opens a Draw for the layer and clip,
 * and then either fills a Mesh by hand or calls Dear ImGui's own primitives. Mesh serves the
 * shapes that need a colour or texture coordinate per vertex, while clip_polygon and heart_points
 * compute plain outlines. Vertex and index counts are reserved up front, so the counts passed to
 * Mesh must match what is written afterwards.
 */
#include "gfx/shapes.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include <imgui_internal.h>

#include "gfx/painter.h"

namespace tl {

namespace {

// An untextured mesh: vertex colours show as they are through the atlas's
// white texel.
class Mesh {
public:
  // The texture is pushed before PrimReserve because the reserved indices are counted into the
  // draw command current at that moment. base_ is read after it, since PrimReserve may start a new
  // vertex offset and restart the index count at 0.
  Mesh(ImDrawList* list, int vertices, int indices, TextureId texture = nullptr)
      : list_(list), textured_(texture != nullptr) {
    if (textured_) list_->PushTextureID(texture);
    list_->PrimReserve(indices, vertices);
    base_ = list_->_VtxCurrentIdx;
    white_ = list_->_Data->TexUvWhitePixel;
  }
  ~Mesh() {
    if (textured_) list_->PopTextureID();
  }
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  void vertex(ImVec2 pos, Color c) { list_->PrimWriteVtx(pos, white_, c.packed()); }
  void vertex(ImVec2 pos, ImVec2 uv, Color c) { list_->PrimWriteVtx(pos, uv, c.packed()); }
  // Indices are relative to this mesh's first vertex; adding base_ makes them fit the list.
  void triangle(unsigned a, unsigned b, unsigned c) {
    list_->PrimWriteIdx(ImDrawIdx(base_ + a));
    list_->PrimWriteIdx(ImDrawIdx(base_ + b));
    list_->PrimWriteIdx(ImDrawIdx(base_ + c));
  }

private:
  ImDrawList* list_;
  bool textured_;
  unsigned base_ = 0;
  ImVec2 white_;
};

constexpr float kAxisX = 0.8660254f, kAxisY = 0.50000006f;

// Positive or zero when p lies on the inner side of the line from a to b; s is the clip polygon's
// winding sign, so both windings give the same answer.
float cross_side(ImVec2 a, ImVec2 b, ImVec2 p, float s) {
  return s * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x));
}

// All four channels must be zero; a colour with alpha 0 but some red left is not caught here,
// unlike in the functions that test alpha alone.
bool invisible(Color c) { return c.a == 0 && c.r == 0 && c.g == 0 && c.b == 0; }

// Twice the signed area: positive when the points run clockwise on screen.
float shoelace(std::span<const ImVec2> pts) {
  // With y pointing down, (0,0), (1,0), (1,1) sums to 0 + 1 + 0 = 1: clockwise.
  float sum = 0;
  for (std::size_t k = 0; k < pts.size(); ++k) {
    const ImVec2 u = pts[k], v = pts[(k + 1) % pts.size()];
    sum += u.x * v.y - v.x * u.y;
  }
  return sum;
}

}  // namespace

void paint_gradient_rect(const Painter& p, const Rect& r, bool vertical, std::span<const GradientStop> stops) {
  if (!p.visible() || stops.empty()) return;
  Painter::Draw draw(p);
  // Two vertices per stop and one quad between neighbours, with the GPU blending in between: 3
  // stops give 6 vertices and 12 indices. A single stop gives no quad, so nothing is drawn.
  Mesh m(draw.list(), int(stops.size() * 2), int((stops.size() - 1) * 6));
  for (const GradientStop& s : stops) {
    Color c = p.tint(s.color);
    if (vertical) {
      float y = r.min.y + s.t * r.height();
      m.vertex({r.min.x, y}, c);
      m.vertex({r.max.x, y}, c);
    } else {
      float x = r.min.x + s.t * r.width();
      m.vertex({x, r.min.y}, c);
      m.vertex({x, r.max.y}, c);
    }
  }
  for (unsigned k = 1; k < stops.size(); ++k) {
    m.triangle(2 * k - 2, 2 * k - 1, 2 * k);
    m.triangle(2 * k - 1, 2 * k + 1, 2 * k);
  }
}

void paint_angled_gradient(const Painter& p, const Rect& r, std::span<const GradientStop> stops) {
  if (!p.visible() || stops.empty()) return;
  float w = r.width(), h = r.height();
  ImVec2 c = r.center();
  // The rectangle's length along the axis, which puts opposite corners at 0 and 1. For 200 × 100
  // it is 173.2 + 50 = 223.2, and the top-right corner lands at (86.6 − 25) / 223.2 + 0.5, about
  // 0.78.
  float extent = std::fabs(kAxisX * w) + std::fabs(kAxisY * h);
  auto color_at = [&](float m) {
    if (m <= stops.front().t) return stops.front().color;
    for (std::size_t k = 1; k < stops.size(); ++k) {
      const GradientStop& a = stops[k - 1];
      const GradientStop& b = stops[k];
      // Two stops at the same place make a hard edge: m exactly there has already taken the
      // earlier colour, and anything beyond goes on to the next pair.
      if (m <= b.t) return mix_rgba(a.color, b.color, (m - a.t) / std::max(b.t - a.t, 0.000001f));
    }
    return stops.back().color;
  };
  Painter::Draw draw(p);
  // A grid of 8 × 32 cells, because colours blend linearly only within a triangle. A stop that
  // falls between grid points is smoothed over its cell.
  Mesh mesh(draw.list(), 9 * 33, 8 * 32 * 6);
  for (int i = 0; i <= 8; ++i) {
    float y = r.min.y + float(i) * h * 0.125f;
    for (int l = 0; l <= 32; ++l) {
      float x = r.min.x + float(l) * w * 0.03125f;
      float m = extent > 0 ? ((x - c.x) * kAxisX + (y - c.y) * kAxisY) / extent + 0.5f : 0.5f;
      mesh.vertex({x, y}, p.tint(color_at(std::clamp(m, 0.0f, 1.0f))));
    }
  }
  for (unsigned row = 0; row < 8; ++row)
    for (unsigned col = 0; col < 32; ++col) {
      // Rows hold 33 vertices, so g + 33 is the point directly below g and g + 34 the one below
      // and to the right.
      unsigned g = 33 * row + col;
      mesh.triangle(g, g + 1, g + 33);
      mesh.triangle(g + 1, g + 34, g + 33);
    }
}

Polygon clip_polygon(std::span<const ImVec2> subject, std::span<const ImVec2> clip) {
  Polygon out(subject.begin(), subject.end());
  if (clip.empty()) return out;
  float area = 0;
  for (std::size_t k = 0; k < clip.size(); ++k) {
    ImVec2 a = clip[k], b = clip[(k + 1) % clip.size()];
    area += a.x * b.y - a.y * b.x;
  }
  float s = area >= 0 ? 1.0f : -1.0f;
  Polygon next;
  // Each clip edge cuts what the edges before it left, and the loop ends early once nothing
  // remains.
  for (std::size_t k = 0; k < clip.size() && !out.empty(); ++k) {
    ImVec2 a = clip[k], b = clip[(k + 1) % clip.size()];
    next.clear();
    for (std::size_t i = 0; i < out.size(); ++i) {
      ImVec2 cur = out[i], prev = out[(i + out.size() - 1) % out.size()];
      float sc = cross_side(a, b, cur, s), sp = cross_side(a, b, prev, s);
      auto crossing = [&] {
        // Called only when the two sides differ in sign, so the divisor is never 0. With sp = 3
        // and sc = −1 the crossing lies at t = 0.75, three quarters of the way from prev to cur.
        float t = sp / (sp - sc);
        return ImVec2(prev.x + (cur.x - prev.x) * t, prev.y + (cur.y - prev.y) * t);
      };
      // Points on the edge count as inside. When prev lies on it and cur outside, the crossing
      // falls on prev and repeats that point.
      if (sc >= 0) {
        if (sp < 0) next.push_back(crossing());
        next.push_back(cur);
      } else if (sp >= 0) {
        next.push_back(crossing());
      }
    }
    out.swap(next);
  }
  return out;
}

void paint_clipped_texture(const Painter& p, TextureId texture, const Rect& r, const Rect& uv, Color tint,
                           std::span<const ImVec2> clip) {
  if (tint.a == 0 || !p.visible()) return;
  const ImVec2 corners[] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
  // A rectangle cut by a convex polygon stays convex, which is what lets the triangle fan from
  // vertex 0 below cover it exactly.
  Polygon poly = clip_polygon(corners, clip);
  if (poly.size() < 3) return;
  Color c = p.tint(tint);
  Painter::Draw draw(p);
  Mesh m(draw.list(), int(poly.size()), int((poly.size() - 2) * 3), texture);
  for (ImVec2 q : poly) {
    // Texture coordinates follow position, so cutting does not shift the picture: a quarter of the
    // way across r, with uv running from 0.2 to 0.6, reads 0.3.
    float u = uv.min.x + (q.x - r.min.x) / r.width() * uv.width();
    float v = uv.min.y + (q.y - r.min.y) / r.height() * uv.height();
    m.vertex(q, {u, v}, c);
  }
  for (unsigned j = 2; j < poly.size(); ++j) m.triangle(0, j - 1, j);
}

void paint_triangle(const Painter& p, ImVec2 a, ImVec2 b, ImVec2 c, Color color) {
  if (!p.visible() || invisible(color)) return;
  // Dear ImGui's anti-aliased fill puts its fringe outside only for
  // clockwise points; the other way round the shape grows by a pixel.
  const ImVec2 pts[] = {a, b, c};
  if (shoelace(pts) < 0) std::swap(b, c);
  Painter::Draw draw(p);
  draw->AddTriangleFilled(a, b, c, p.tint(color).packed());
}

// points comes by value, so reversing it leaves the caller's polygon as it was.
void paint_polyline(const Painter& p, Polygon points, Color color) {
  if (color.a == 0 || points.size() < 3 || !p.visible()) return;
  if (shoelace(points) < 0) std::reverse(points.begin(), points.end());  // as for triangles
  Painter::Draw draw(p);
  draw->AddConvexPolyFilled(points.data(), int(points.size()), p.tint(color).packed());
}

std::vector<ImVec2> heart_points(const Rect& r) {
  ImVec2 c = r.center();
  float w = r.width(), h = r.height();
  std::vector<ImVec2> pts(48);
  for (int i = 0; i < 48; ++i) {
    float th = float(i) / 48.0f * 6.2831855f;
    float s = std::sin(th);
    float x = c.x + (16.0f * s * s * s / 34.0f) * w;
    // Dividing by −31 turns the curve upright, as y grows downward on screen. Point 0 gives 7.5 /
    // −31, about 0.24 h above the centre; point 24 gives −14.5 / −31, about 0.47 h below it.
    float y = c.y + ((13.0f * std::cos(th) - 5.0f * std::cos(2 * th) - 2.0f * std::cos(3 * th) - std::cos(4 * th) + 2.5f) /
                     -31.0f) * h;
    pts[std::size_t(i)] = {x, y};
  }
  return pts;
}

void paint_heart(const Painter& p, const Rect& r, Color color) {
  if (!p.visible() || invisible(color)) return;
  std::vector<ImVec2> pts = heart_points(r);
  Color c = p.tint(color);
  Painter::Draw draw(p);
  {
    // The fan starts at the centre because the notch makes the outline concave, which rules out a
    // convex fill. The loop makes 47 triangles and the last call closes the ring as the 48th.
    Mesh m(draw.list(), 49, 48 * 3);
    m.vertex(r.center(), c);
    for (ImVec2 q : pts) m.vertex(q, c);
    for (unsigned k = 2; k <= 48; ++k) m.triangle(0, k - 1, k);
    m.triangle(0, 48, 1);
  }
  // The mesh has hard edges, so a thin anti-aliased line softens them. It is drawn in two halves
  // that share the notch and the tip: points 0 to 24, then 24 to 47 and back to 0.
  draw->AddPolyline(pts.data(), 25, c.packed(), ImDrawFlags_None, 0.7f);
  std::vector<ImVec2> back(pts.begin() + 24, pts.end());
  back.push_back(pts[0]);
  draw->AddPolyline(back.data(), int(back.size()), c.packed(), ImDrawFlags_None, 0.7f);
}

void paint_rect(const Painter& p, const Rect& r, Color color) {
  if (!p.visible() || invisible(color)) return;
  Painter::Draw draw(p);
  draw->AddRectFilled(r.min, r.max, p.tint(color).packed());
}

void paint_rect_inner_outline(const Painter& p, const Rect& r, float width, Color color) {
  if (!p.visible() || invisible(color)) return;
  // A stroke is centred on its path, so moving the path in by half the width puts the outer edge
  // on r.
  Rect in = r.shrink(width * 0.5f);
  Painter::Draw draw(p);
  const ImVec2 corners[] = {in.min, {in.max.x, in.min.y}, in.max, {in.min.x, in.max.y}};
  draw->AddPolyline(corners, 4, p.tint(color).packed(), ImDrawFlags_Closed, width);
}

void paint_drop_shadow(const Painter& p, const Rect& r, float offset, float blur, float inset, Color color) {
  if (color.a == 0 || !p.visible()) return;
  float off = std::trunc(std::clamp(offset, -128.0f, 127.0f));
  float b = std::trunc(std::clamp(blur, 0.0f, 255.0f));
  Rect s{{r.min.x + inset, r.min.y + inset + off}, {r.max.x - inset, r.max.y - inset + off}};
  // An inset of half the width or height or more leaves no rectangle to shade.
  if (s.empty()) return;
  Color c = p.tint(color);
  Painter::Draw draw(p);
  if (b <= 0) {
    draw->AddRectFilled(s.min, s.max, c.packed());
    return;
  }
  // Rings from b/2 inside the edge (full colour) to b/2 outside (none),
  // along a smooth step, which reads as a Gaussian blur of the edge.
  constexpr int kRings = 6;
  float half_w = s.width() * 0.5f, half_h = s.height() * 0.5f;
  // Blur 12 gives offsets −6, −4, −2, 0, 2, 4, 6. When the blur exceeds the shadow's size, the
  // inner rings collapse onto the centre instead of turning inside out.
  auto ring = [&](int i) {
    float d = -b * 0.5f + b * float(i) / kRings;
    ImVec2 cen = s.center();
    float hw = std::max(0.0f, half_w + d), hh = std::max(0.0f, half_h + d);
    return Rect{{cen.x - hw, cen.y - hh}, {cen.x + hw, cen.y + hh}};
  };
  // Ring 0 has the full colour, ring 3 on the edge itself half of it, and ring 6 none.
  auto level = [&](int i) {
    float t = 1.0f - float(i) / kRings;
    return fade_color(c, t * t * (3.0f - 2.0f * t));
  };
  // Seven rings of 4 corners, 6 indices for the core, and 4 sides of 2 triangles for each of the 6
  // gaps.
  Mesh m(draw.list(), 4 * (kRings + 1), 6 + 24 * kRings);
  for (int i = 0; i <= kRings; ++i) {
    Rect q = ring(i);
    Color lc = level(i);
    m.vertex(q.min, lc);
    m.vertex({q.max.x, q.min.y}, lc);
    m.vertex(q.max, lc);
    m.vertex({q.min.x, q.max.y}, lc);
  }
  m.triangle(0, 1, 2);
  m.triangle(0, 2, 3);
  for (unsigned i = 0; i < kRings; ++i) {
    unsigned a = 4 * i, o = 4 * (i + 1);
    for (unsigned e = 0; e < 4; ++e) {
      unsigned e2 = (e + 1) % 4;
      m.triangle(a + e, o + e, o + e2);
      m.triangle(a + e, o + e2, a + e2);
    }
  }
}

}  // namespace tl
