#pragma once
// Painter routines beyond Dear ImGui's rectangles and lines: multi-stop
// gradients (straight and slanted), a texture cut to a convex polygon, filled
// triangles and convex polygons, the heart, the soft drop shadow and the
// polygon clipper they share. Each adds shapes to the painter's layer.
#include <span>
#include <vector>

#include "gfx/color.h"
#include "gfx/geometry.h"
#include "gfx/texture.h"

namespace tl {

class Painter;

struct GradientStop {
  float t;  // 0..1 along the gradient; a list ascends and is never empty
  Color color;
};

using Polygon = std::vector<ImVec2>;

// Left to right, or top to bottom when vertical; nothing before the first
// stop's place or after the last one.
void paint_gradient_rect(const Painter& p, const Rect& r, bool vertical, std::span<const GradientStop> stops);
// Along the axis 30° below the horizontal: top-left corner 0, bottom-right 1.
void paint_angled_gradient(const Painter& p, const Rect& r, std::span<const GradientStop> stops);
// The texture stretched over r (uv its part of the texture), cut to a convex polygon.
void paint_clipped_texture(const Painter& p, TextureId texture, const Rect& r, const Rect& uv, Color tint,
                           std::span<const ImVec2> clip);
void paint_triangle(const Painter& p, ImVec2 a, ImVec2 b, ImVec2 c, Color color);
// A filled convex polygon; nothing for fewer than 3 points or alpha 0.
void paint_polyline(const Painter& p, Polygon points, Color color);
void paint_heart(const Painter& p, const Rect& r, Color color);
// The soft shadow under cards and buttons: r shrunk by inset, moved down by
// offset (clamped to −128..127, whole points), edges blurred over blur points.
void paint_drop_shadow(const Painter& p, const Rect& r, float offset, float blur, float inset, Color color);
// A filled rectangle, square corners (the painter's opacity applies).
void paint_rect(const Painter& p, const Rect& r, Color color);
// A rectangle outline of the given width drawn inside r.
void paint_rect_inner_outline(const Painter& p, const Rect& r, float width, Color color);

// Sutherland-Hodgman: the part of the subject inside a convex clip polygon
// of either winding; an empty clip returns the subject.
Polygon clip_polygon(std::span<const ImVec2> subject, std::span<const ImVec2> clip);

// The 48 outline points of the heart in r (point 0 the notch, 24 the tip).
std::vector<ImVec2> heart_points(const Rect& r);

}  // namespace tl
