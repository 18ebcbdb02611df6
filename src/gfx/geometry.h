/*
 * Rectangle arithmetic on two corners that are never reordered: shrinking too far or intersecting
 * disjoint rectangles leaves them inverted, which empty() reports.
 */
#pragma once
// Points (Dear ImGui's ImVec2: x right, y down, in points) and rectangles.
#include <algorithm>

#include <imgui.h>

namespace tl {

struct Rect {
  ImVec2 min{0, 0}, max{0, 0};

  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  ImVec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  // Right and bottom edges are outside, so neighbours sharing an edge never both claim a point.
  bool contains(ImVec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
  Rect shrink(float d) const { return {{min.x + d, min.y + d}, {max.x - d, max.y - d}}; }
  Rect expand(float d) const { return shrink(-d); }
  Rect translate(ImVec2 d) const { return {{min.x + d.x, min.y + d.y}, {max.x + d.x, max.y + d.y}}; }
  Rect intersect(const Rect& o) const {
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  // The negated form also makes a NaN corner count as empty.
  bool empty() const { return !(max.x > min.x && max.y > min.y); }
};

}  // namespace tl
