/*
 * Draws small pictures by name as strokes and fills on a grid 18 units wide. paint_icon() builds a
 * Grid for the call and picks a branch; the Grid helpers map grid points to the screen and append
 * shapes to the painter's draw list in the Grid's current colour. Later shapes cover earlier ones,
 * and a colour change affects just the calls after it, so the order within a branch matters.
 */
#include "gfx/icons.h"

#include <array>
#include <cmath>
#include <initializer_list>

#include "gfx/painter.h"

namespace tl {

namespace {

// A name added here also needs a branch in paint_icon(), or it draws as the plain centred square.
constexpr std::string_view kNames[] = {"gem",     "fix",     "check",  "star",   "news",     "speed",
                                       "engine",  "shield",  "server", "sliders", "discord", "bandage",
                                       "refresh", "warning", "launcher", "download"};

constexpr float kPi = 3.14159265f;

// The grid of one call, mapped to the screen.
class Grid {
public:
  // The unit comes from the width alone: a rectangle 36 wide gives 2 per unit. Height is ignored,
  // so a rectangle that isn't square neither stretches nor centres the icon. The tint is applied
  // once, here.
  Grid(const Painter& p, const Rect& r, Color c) : draw_(p), r_(r), unit_(r.width() / 18.0f), color_(p.tint(c)) {}

  ImVec2 at(float gx, float gy) const { return {r_.min.x + gx * unit_, r_.min.y + gy * unit_}; }
  float stroke() const { return 1.8f * unit_; }
  ImU32 col() const { return color_.packed(); }
  // Takes the colour as given, without tinting; pass one derived from color(), which is tinted
  // already.
  void set_color(Color c) { color_ = c; }
  Color color() const { return color_; }

  std::vector<ImVec2> points(std::initializer_list<ImVec2> grid) const {
    std::vector<ImVec2> out;
    out.reserve(grid.size());
    for (ImVec2 g : grid) out.push_back(at(g.x, g.y));
    return out;
  }
  void closed(std::initializer_list<ImVec2> g) {
    auto pts = points(g);
    draw_->AddPolyline(pts.data(), int(pts.size()), col(), ImDrawFlags_Closed, stroke());
  }
  void open(std::initializer_list<ImVec2> g) { open_screen(points(g)); }
  void open_screen(const std::vector<ImVec2>& pts) {
    draw_->AddPolyline(pts.data(), int(pts.size()), col(), ImDrawFlags_None, stroke());
  }
  void filled(std::initializer_list<ImVec2> g) { filled_screen(points(g)); }
  // Dear ImGui fills convex outlines only, so concave shapes must be split by the caller.
  void filled_screen(const std::vector<ImVec2>& pts) { draw_->AddConvexPolyFilled(pts.data(), int(pts.size()), col()); }
  // R: an outline of the stroke, centred on the rectangle's edges.
  void rect(float x0, float y0, float x1, float y1) { closed({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }
  // F: filled, no outline.
  void fill(float x0, float y0, float x1, float y1) { draw_->AddRectFilled(at(x0, y0), at(x1, y1), col()); }
  // C and D around grid point (9, 9), exactly (Dear ImGui's circles pull
  // their radius in by half a pixel).
  void circle(float radius) {
    auto pts = ring(radius, 48);
    draw_->AddPolyline(pts.data(), int(pts.size()), col(), ImDrawFlags_Closed, stroke());
  }
  void disc(float radius) { filled_screen(ring(radius, 32)); }
  // Starts at the right and runs clockwise on screen. The first point is not repeated at the end,
  // so circle() needs the closed flag to join up.
  std::vector<ImVec2> ring(float radius, int n) const {
    std::vector<ImVec2> pts;
    pts.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
      float a = float(i) / float(n) * 2.0f * kPi;
      pts[std::size_t(i)] = at(9 + radius * std::cos(a), 9 + radius * std::sin(a));
    }
    return pts;
  }

private:
  Painter::Draw draw_;
  Rect r_;
  float unit_;
  Color color_;
};

}  // namespace

std::span<const std::string_view> icon_names() { return kNames; }

// Sixteen segments, both ends included, at radius 6 around (9, 9). Angles run clockwise because y
// points down: 0 to 90 in an 18-wide rectangle at the origin goes from (15, 9) to (9, 15). The
// points are already on screen, so they go to open_screen(), not open().
std::vector<ImVec2> icon_arc(const Rect& r, float from_deg, float to_deg) {
  float unit = r.width() / 18.0f;
  std::vector<ImVec2> out(17);
  for (int i = 0; i <= 16; ++i) {
    float a = (from_deg + (to_deg - from_deg) * float(i) / 16.0f) * kPi / 180.0f;
    out[std::size_t(i)] = {r.min.x + (9.0f + 6.0f * std::cos(a)) * unit, r.min.y + (9.0f + 6.0f * std::sin(a)) * unit};
  }
  return out;
}

void paint_icon(const Painter& p, std::string_view name, const Rect& r, Color color) {
  if (!p.visible()) return;
  Grid g(p, r, color);
  if (name == "gem") {
    g.closed({{5, 3}, {13, 3}, {16.5f, 7}, {9, 16}, {1.5f, 7}});
    g.open({{1.5f, 7}, {16.5f, 7}});
    g.open({{6.5f, 7}, {9, 16}, {11.5f, 7}});
  } else if (name == "fix") {
    g.rect(2, 2, 16, 16);
    g.open({{5, 9.5f}, {8, 12.5f}, {13.5f, 5.5f}});
  } else if (name == "check") {
    g.rect(2, 2, 16, 16);
    g.open({{5, 9.5f}, {8, 12.5f}, {13.5f, 6}});
  } else if (name == "star") {
    // The whole star is concave, so it is filled as four convex kites that meet at the centre.
    g.filled({{9, 1}, {10.6f, 7.4f}, {9, 9}, {7.4f, 7.4f}});
    g.filled({{17, 9}, {10.6f, 10.6f}, {9, 9}, {10.6f, 7.4f}});
    g.filled({{9, 17}, {7.4f, 10.6f}, {9, 9}, {10.6f, 10.6f}});
    g.filled({{1, 9}, {7.4f, 7.4f}, {9, 9}, {7.4f, 10.6f}});
  } else if (name == "news") {
    g.rect(3, 2, 15, 16);
    for (float y : {5.5f, 8.5f, 11.5f}) g.fill(5.5f, y, 12.5f, y + 1.3f);
  } else if (name == "speed") {
    const float heights[] = {4, 7.5f, 11, 14.5f};
    // Bars stand on y = 16 and grow upward: bar 2 spans x 10 to 12.6 with its top at 16 - 11 = 5.
    for (int i = 0; i < 4; ++i) g.fill(2 + 4.0f * i, 16 - heights[i], 4.6f + 4.0f * i, 16);
  } else if (name == "engine") {
    for (int i = 0; i < 8; ++i) {
      float a = float(i) * 45.0f * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
      // One tooth from radius 5 to 8, offset 1.4 to each side along the perpendicular (s, -c).
      // Tooth 0 has its corners at (14, 7.6), (17, 7.6), (17, 10.4) and (14, 10.4).
      g.filled({{9 + 5 * c + 1.4f * s, 9 + 5 * s - 1.4f * c},
                {9 + 8 * c + 1.4f * s, 9 + 8 * s - 1.4f * c},
                {9 + 8 * c - 1.4f * s, 9 + 8 * s + 1.4f * c},
                {9 + 5 * c - 1.4f * s, 9 + 5 * s + 1.4f * c}});
    }
    g.circle(5);
    g.disc(1.8f);
  } else if (name == "shield") {
    g.closed({{3, 3.5f}, {9, 1.5f}, {15, 3.5f}, {15, 9}, {9, 16.5f}, {3, 9}});
    // Fills just the right half of the inner shield, from the centre line x = 9.
    g.filled({{9, 4.5f}, {12.5f, 5.7f}, {12.5f, 9}, {9, 13.5f}});
  } else if (name == "server") {
    for (float y : {2.0f, 7.0f, 12.0f}) {
      g.rect(2.5f, y, 15.5f, y + 4);
      g.fill(12, y + 1.3f, 13.6f, y + 2.7f);
    }
  } else if (name == "sliders") {
    const std::array<std::array<float, 2>, 3> rows{{{4, 11.5f}, {9, 6}, {14, 10}}};
    for (auto [y, knob] : rows) {
      // The track goes first so that the knob, centred on its x, covers it.
      g.open({{2, y}, {16, y}});
      g.fill(knob - 1.8f, y - 2.2f, knob + 1.8f, y + 2.2f);
    }
  } else if (name == "discord") {
    g.closed({{2, 3}, {16, 3}, {16, 12}, {8, 12}, {4.5f, 15.5f}, {4.5f, 12}, {2, 12}});
    g.fill(5, 6, 13, 7.4f);
    g.fill(5, 8.8f, 10.5f, 10.2f);
  } else if (name == "bandage") {
    // A 15 by 6 rectangle turned 45 degrees about (9, 9), with a 5 by 4.8 pad filled at its
    // middle.
    g.closed({{5.81805f, 1.57545f}, {16.42455f, 12.18195f}, {12.18195f, 16.42455f}, {1.57545f, 5.81805f}});
    g.filled({{8.92929f, 5.53521f}, {12.46479f, 9.07071f}, {9.07071f, 12.46479f}, {5.53521f, 8.92929f}});
  } else if (name == "refresh") {
    // With y down, 200 to 340 degrees passes over the top and 20 to 160 under the bottom.
    g.open_screen(icon_arc(r, 200, 340));
    g.open_screen(icon_arc(r, 20, 160));
    // The arrowhead's base is centred on the arc's end at 340 degrees, near (14.64, 6.95). The
    // second head is this one turned half round about (9, 9); changing an arc's angles means
    // recomputing its head.
    g.filled({{15.52741f, 9.39108f}, {16.79945f, 6.16123f}, {12.47686f, 7.73452f}});
    g.filled({{2.47259f, 8.60892f}, {1.20055f, 11.83877f}, {5.52314f, 10.26547f}});
  } else if (name == "warning") {
    g.closed({{9, 1.8f}, {16.6f, 15.5f}, {1.4f, 15.5f}});
    g.fill(8.1f, 6, 9.9f, 11);
    g.fill(8.1f, 12.3f, 9.9f, 14);
  } else if (name == "launcher") {
    // The frame and its title bar in the full colour, the two content bars
    // faded to 0.6: the window's contents read as secondary.
    g.rect(2, 3, 16, 15);
    g.fill(2, 3, 16, 6.5f);
    g.set_color(fade_color(g.color(), 0.6f));
    g.fill(4, 9, 9, 10.8f);
    g.fill(4, 12, 12, 13.2f);
  } else if (name == "download") {
    g.open({{9, 2}, {9, 11}});
    g.open({{5, 7.5f}, {9, 11.5f}, {13, 7.5f}});
    g.open({{2.5f, 11.5f}, {2.5f, 15.5f}, {15.5f, 15.5f}, {15.5f, 11.5f}});
  } else {
    // An unknown name still shows something: a square 6 units wide, centred on both axes. It
    // bypasses the Grid, so it tints the colour itself.
    ImVec2 c = r.center();
    float u = r.width() / 18.0f;
    Painter::Draw draw(p);
    draw->AddRectFilled({c.x - 3 * u, c.y - 3 * u}, {c.x + 3 * u, c.y + 3 * u}, p.tint(color).packed());
  }
}

}  // namespace tl
