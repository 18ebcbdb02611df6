#pragma once
// The window's small pictograms, drawn from lines, rectangles, polygons and
// arcs on an 18 × 18 grid scaled to the rectangle's width, in one colour.
// Unknown names (matched byte for byte) draw a small centred square.
#include <span>
#include <string_view>
#include <vector>

#include "gfx/color.h"
#include "gfx/geometry.h"

namespace tl {

class Painter;

void paint_icon(const Painter& p, std::string_view name, const Rect& r, Color color);

// The names paint_icon knows, in a fixed order.
std::span<const std::string_view> icon_names();

// The 17 screen points of an arc of radius 6 units around grid point (9, 9).
std::vector<ImVec2> icon_arc(const Rect& r, float from_deg, float to_deg);

}  // namespace tl
