/*
 * Draws exported SWF sprites on the CPU. render_effect_sprites unpacks and indexes the movie once,
 * then passes it to render_sprite_clip for one name after another; the first error ends the whole
 * run. For a clip, the display lists are read, the shapes they place are flattened into edges, the
 * bounds over its frames fix one scale and size, and then draw_frame and average_down produce the
 * pixels frame by frame. The frames of a clip share one float buffer and one FillBudget, so the
 * work limit applies to the clip and not to a single frame.
 */
#include "efeitos/rasterise.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "patchlib/swf.h"

namespace tl {

namespace {

struct Point {
  double x, y;
};

// Matrix times a point in twips, in output pixels before the clip's offset.
Point to_pixels(const SwfMatrix& m, double x, double y) {
  // A twip is a twentieth of a pixel, hence the division: with a = 1, c = 0 and tx = 40, x = 200
  // gives (200 + 40) / 20 = 12 pixels.
  return {(double(m.a) * x + double(m.c) * y + double(m.tx)) / 20.0,
          (double(m.b) * x + double(m.d) * y + double(m.ty)) / 20.0};
}

std::uint8_t transform_channel(std::uint8_t v, float mul, float add) {
  // The offset is in channel units from 0 to 255, and the cast drops the fraction: 200 times 1.5
  // is 300 and becomes 255, 255 times 0.5 is 127.5 and becomes 127.
  return static_cast<std::uint8_t>(std::clamp(float(v) * mul + add, 0.0f, 255.0f));
}

// The entry's colour transform applied; none for the colours never drawn
// (nearly opaque black).
std::optional<Rgba> drawn_colour(const std::optional<Rgba>& c, const DisplayEntry& e) {
  if (!c) return std::nullopt;
  Rgba out = *c;
  if (e.has_color_transform) {
    const auto& t = e.color_transform;
    out = {transform_channel(c->r, t.mul[0], t.add[0]), transform_channel(c->g, t.mul[1], t.add[1]),
           transform_channel(c->b, t.mul[2], t.add[2]), transform_channel(c->a, t.mul[3], t.add[3])};
  }
  // The test looks at the transformed colour, so black faded to alpha 127 by its entry is still
  // drawn, while the same black at full alpha is not.
  if (out.r < 8 && out.g < 8 && out.b < 8 && out.a >= 241) return std::nullopt;
  return out;
}

// Packs the colour as 0xRRGGBBAA so that it can key a group; draw_frame unpacks it with the same
// shifts.
std::uint32_t colour_key(Rgba c) {
  return (std::uint32_t{c.r} << 24) | (std::uint32_t{c.g} << 16) | (std::uint32_t{c.b} << 8) | c.a;
}

// Segments gathered per key, in the order the keys first appear.
template <class Key>
struct SegmentGroups {
  // Maps a key to its position in groups. The vector holds the order, because iterating the hash
  // map would make the painting order unpredictable.
  std::unordered_map<Key, std::size_t> index;
  std::vector<std::pair<Key, std::vector<Segment>>> groups;

  void add(Key key, Segment s) {
    auto [it, fresh] = index.try_emplace(key, groups.size());
    if (fresh) groups.push_back({key, {}});
    groups[it->second].second.push_back(s);
  }
};

// Rows of the buffer a value lies in, clamped to [lo, hi] before the cast.
std::int64_t clamp_to_row(double v, std::int64_t lo, std::int64_t hi) {
  // The negated comparison also sends NaN to lo, which keeps the cast below defined for every
  // input.
  if (!(v >= double(lo))) return lo;
  if (v > double(hi)) return hi;
  return static_cast<std::int64_t>(v);
}

bool finite(const Segment& s) {
  return std::isfinite(s.x0) && std::isfinite(s.y0) && std::isfinite(s.x1) && std::isfinite(s.y1);
}

// A clip being drawn: its frames, the edges of the shapes it uses (each
// built once) and its placement.
struct ClipPlan {
  std::vector<SpriteFrame> frames;
  std::unordered_map<std::uint16_t, std::vector<ShapeEdge>> edges;
  // x_min and y_min are the clip's lower bounds in unscaled pixels; w and h are the output size,
  // and the drawing buffer is twice as large in both directions.
  double x_min = 0, y_min = 0, scale = 1;
  std::uint32_t w = 1, h = 1;
};

Point to_buffer(const ClipPlan& plan, const SwfMatrix& m, double x, double y) {
  Point p = to_pixels(m, x, y);
  // The 4 is the margin in pixels and the 2 the supersampling: at scale 1 a point on x_min lands
  // at buffer column 8, which is output column 4.
  return {2.0 * plan.scale * (p.x + 4.0 - plan.x_min), 2.0 * plan.scale * (p.y + 4.0 - plan.y_min)};
}

Segment segment(Point a, Point b) {
  return {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x), static_cast<float>(b.y)};
}

// Draws one frame into the supersampled buffer; false when the work budget ran out.
bool draw_frame(const ClipPlan& plan, const SpriteFrame& frame, std::vector<float>& buffer, FillBudget& budget) {
  const std::uint32_t bw = plan.w * 2, bh = plan.h * 2;
  // The buffer still holds the previous frame, so it has to be cleared before anything blends into
  // it.
  std::fill(buffer.begin(), buffer.end(), 0.0f);
  for (const DisplayEntry& entry : frame) {
    // Characters that are not shapes got no edges in render_sprite_clip and are passed over here.
    auto it = plan.edges.find(entry.character);
    if (it == plan.edges.end()) continue;
    SegmentGroups<std::uint32_t> fills;
    SegmentGroups<std::uint64_t> lines;
    for (const ShapeEdge& e : it->second) {
      Point p0 = to_buffer(plan, entry.matrix, e.x0, e.y0);
      Point p1 = to_buffer(plan, entry.matrix, e.x1, e.y1);
      // The edge runs forward for fill1 and backward for fill0, so the outline of a region keeps
      // one direction whichever side its edges name it on. An edge with the same colour on both
      // sides goes into one group twice, in opposite directions, and cancels in the winding sum.
      if (auto c = drawn_colour(e.fill1, entry)) fills.add(colour_key(*c), segment(p0, p1));
      if (auto c = drawn_colour(e.fill0, entry)) fills.add(colour_key(*c), segment(p1, p0));
      if (e.width > 0) {
        // The key holds the colour in its upper 32 bits and the width in twips in its lower 32, so
        // lines of one colour but different widths stay in separate groups.
        if (auto c = drawn_colour(e.line, entry)) lines.add((std::uint64_t{colour_key(*c)} << 32) | e.width, segment(p0, p1));
      }
    }
    auto rgba = [](std::uint32_t k) {
      return Rgba{std::uint8_t(k >> 24), std::uint8_t(k >> 16), std::uint8_t(k >> 8), std::uint8_t(k)};
    };
    // Fills go before lines within an entry, so that strokes lie on top of the areas they border.
    for (const auto& [key, segs] : fills.groups)
      if (!fill_polygon_scanlines(buffer, bw, bh, segs, rgba(key), budget)) return false;
    // A width of 40 twips gives a half-width of 2, a stroke 4 buffer pixels or 2 output pixels
    // wide; a width of 5 would give 0.25 and is raised to 0.5.
    for (const auto& [key, segs] : lines.groups) {
      // The half-width is in supersampled pixels and does not follow the clip's scale.
      const double half = std::max(double(key & 0xFFFFFFFFu) / 20.0, 0.5);
      const Rgba colour = rgba(std::uint32_t(key >> 32));
      for (const Segment& s : segs) {
        double dx = double(s.x1) - s.x0, dy = double(s.y1) - s.y0;
        double len = std::sqrt(dx * dx + dy * dy);
        // A segment without length has no direction to take a normal from, and the division below
        // would not be finite.
        if (!(len >= 1e-6) || !std::isfinite(len)) continue;
        // The normal scaled to the half-width turns the segment into a rectangle: from (0, 0) to
        // (10, 0) with half 2 the corners are (0, 2), (10, 2), (10, -2) and (0, -2). Segments are
        // filled one by one, without joins or caps.
        double nx = -dy / len * half, ny = dx / len * half;
        Point a{s.x0 + nx, s.y0 + ny}, b{s.x1 + nx, s.y1 + ny}, c{s.x1 - nx, s.y1 - ny}, d{s.x0 - nx, s.y0 - ny};
        const Segment quad[4] = {segment(a, b), segment(b, c), segment(c, d), segment(d, a)};
        if (!fill_polygon_scanlines(buffer, bw, bh, quad, colour, budget)) return false;
      }
    }
  }
  return true;
}

// Averages each 2 x 2 block of the premultiplied buffer into one straight-alpha pixel.
std::vector<std::uint8_t> average_down(const std::vector<float>& buffer, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out(std::size_t(w) * h * 4, 0);
  const std::size_t bw = std::size_t(w) * 2;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (std::size_t sy = 0; sy < 2; ++sy)
        for (std::size_t sx = 0; sx < 2; ++sx) {
          const float* p = &buffer[((2 * y + sy) * bw + 2 * x + sx) * 4];
          for (int k = 0; k < 4; ++k) sum[k] += p[k];
        }
      // The mean alpha of the four samples. Dividing the mean premultiplied colour by it restores
      // the straight colour: one opaque red sample among three empty ones gives m = 0.25, red 0.25
      // / 0.25 * 255 = 255 and alpha 63.
      const float m = sum[3] / 4.0f;
      // Uncovered pixels keep the zeros they were created with, which also avoids dividing by
      // zero.
      if (!(m > 0.0f)) continue;
      std::uint8_t* o = &out[(std::size_t(y) * w + x) * 4];
      for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>(std::min(255.0f, sum[k] / 4.0f / m * 255.0f));
      o[3] = static_cast<std::uint8_t>(std::min(255.0f, m * 255.0f));
    }
  }
  return out;
}

}  // namespace

// Replays the records with a pen position and the current style indexes. An edge copies its
// colours when it is pushed, so a later style change does not alter it.
std::vector<ShapeEdge> build_shape_edges(const SwfShape& shape) {
  std::vector<ShapeEdge> out;
  const ShapeStyles* styles = &shape.styles;
  std::uint32_t fill0 = 0, fill1 = 0, line = 0;
  double px = 0, py = 0;
  // Style i counts from 1; 0, an index out of range or a fill that is not solid mean none.
  auto fill_colour = [&](std::uint32_t i) -> std::optional<Rgba> {
    if (i == 0 || i > styles->fills.size()) return std::nullopt;
    return styles->fills[i - 1];
  };
  auto push = [&](double x0, double y0, double x1, double y1) {
    ShapeEdge e;
    e.x0 = float(x0), e.y0 = float(y0), e.x1 = float(x1), e.y1 = float(y1);
    e.fill0 = fill_colour(fill0);
    e.fill1 = fill_colour(fill1);
    // Without a valid line style the width stays 0, which draw_frame takes as no stroke.
    if (line != 0 && line <= styles->lines.size()) {
      e.width = styles->lines[line - 1].width;
      e.line = styles->lines[line - 1].color;
    }
    out.push_back(e);
  };
  for (const ShapeRecord& rec : shape.records) {
    switch (rec.kind) {
      case ShapeRecord::Kind::StyleChange:
        if (rec.new_styles >= 0 && std::size_t(rec.new_styles) < shape.style_sets.size())
          styles = &shape.style_sets[std::size_t(rec.new_styles)];
        // An index the record leaves out keeps its earlier value, even when the style set has just
        // been switched; it is then looked up in the new set.
        if (rec.fill0) fill0 = *rec.fill0;
        if (rec.fill1) fill1 = *rec.fill1;
        if (rec.line) line = *rec.line;
        // A move is a position from the shape's origin, not an offset from the pen, and it draws
        // no edge.
        if (rec.has_move) px = rec.dx, py = rec.dy;
        break;
      case ShapeRecord::Kind::Straight:
        push(px, py, px + rec.dx, py + rec.dy);
        px += rec.dx, py += rec.dy;
        break;
      case ShapeRecord::Kind::Curve: {
        // The control point is relative to the pen, and the end point is relative to the control
        // point.
        const double cx = px + rec.dx, cy = py + rec.dy;
        const double ax = cx + rec.ax, ay = cy + rec.ay;
        double lx = px, ly = py;
        // Evaluates the quadratic curve at t = 1/8 to 8/8. With y values 0, 10 and 0 for start,
        // control and end, t = 0.5 gives 0.5 * 10 = 5. At k = 8 the weight u is exactly 0, so the
        // last segment ends on the end point and the outline stays joined.
        for (int k = 1; k <= 8; ++k) {
          const double t = k / 8.0, u = 1.0 - t;
          const double x = u * u * px + 2 * u * t * cx + t * t * ax;
          const double y = u * u * py + 2 * u * t * cy + t * t * ay;
          push(lx, ly, x, y);
          lx = x, ly = y;
        }
        px = ax, py = ay;
        break;
      }
    }
  }
  return out;
}

bool fill_polygon_scanlines(std::vector<float>& buffer, std::uint32_t width, std::uint32_t height,
                            std::span<const Segment> segments, Rgba colour, FillBudget& budget) {
  const float alpha = float(colour.a) / 255.0f;
  // A fill that would change nothing counts as success, because false makes the caller give up the
  // clip.
  if (!(alpha > 0.0f) || width == 0 || height == 0) return true;
  if (buffer.size() < std::size_t(width) * height * 4) return false;
  double y_lo = std::numeric_limits<double>::infinity(), y_hi = -y_lo;
  for (const Segment& s : segments) {
    if (!finite(s)) continue;
    y_lo = std::min({y_lo, double(s.y0), double(s.y1)});
    y_hi = std::max({y_hi, double(s.y0), double(s.y1)});
  }
  // With no finite segment y_lo is still infinity and y_hi minus infinity, so there is nothing to
  // fill.
  if (!(y_lo <= y_hi)) return true;
  const std::int64_t last_row = std::int64_t(height) - 1;
  // The clamps leave an empty range for an outline outside the buffer: with height 100 and y_lo =
  // 150, row_lo is 100 and row_hi at most 99.
  const std::int64_t row_lo = clamp_to_row(std::floor(y_lo), 0, last_row + 1);
  const std::int64_t row_hi = clamp_to_row(std::ceil(y_hi), -1, last_row);
  if (row_lo > row_hi) return true;

  // Each segment enters the active list at the first row it may cross; the
  // exact test below decides, so a row of margin on each side is harmless.
  struct Span {
    std::int64_t first, last;
    std::size_t index;
  };
  std::vector<Span> pending;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    // A horizontal segment cannot cross a row's centre line; its neighbours carry the winding.
    if (!finite(s) || s.y0 == s.y1) continue;
    const double a = std::min(s.y0, s.y1), b = std::max(s.y0, s.y1);
    // For y from 2.3 to 5.7 this gives rows 1 to 6, while the centres actually crossed are those
    // of rows 2 to 5. The clamps go one past the range, so a segment wholly above or below ends
    // with first > last and is dropped.
    std::int64_t first = clamp_to_row(std::ceil(a - 0.5) - 1, row_lo, row_hi + 1);
    std::int64_t last = clamp_to_row(std::ceil(b - 0.5), row_lo - 1, row_hi);
    if (first <= last) pending.push_back({first, last, i});
  }
  // Sorted by first row, the list can be taken up with one forward index as the rows advance.
  std::sort(pending.begin(), pending.end(), [](const Span& x, const Span& y) { return x.first < y.first; });

  // The source colour is premultiplied once here, so that blending below is one multiplication and
  // one addition per channel.
  const float r = float(colour.r) / 255.0f * alpha, g = float(colour.g) / 255.0f * alpha,
              b = float(colour.b) / 255.0f * alpha, keep = 1.0f - alpha;
  std::vector<Span> active;
  std::vector<std::pair<double, int>> crossings;
  std::size_t next = 0;
  for (std::int64_t row = row_lo; row <= row_hi; ++row) {
    // An empty row costs work too, so a tall outline with few segments still uses up budget.
    if (!budget.spend(1)) return false;
    while (next < pending.size() && pending[next].first <= row) active.push_back(pending[next++]);
    std::erase_if(active, [row](const Span& s) { return s.last < row; });
    if (!budget.spend(active.size())) return false;
    const double y = double(row) + 0.5;
    crossings.clear();
    for (const Span& sp : active) {
      const Segment& s = segments[sp.index];
      int wind = 0;
      // The half-open test counts a vertex lying exactly on the centre line once: where segments
      // from 1 to 2.5 and from 2.5 to 4 meet, y = 2.5 matches just the second. Counting both would
      // upset the winding sum for the rest of the row.
      if (s.y0 <= y && y < s.y1) wind = 1;
      else if (s.y1 <= y && y < s.y0) wind = -1;
      if (wind == 0) continue;
      const double x = s.x0 + (double(s.x1) - s.x0) * (y - s.y0) / (double(s.y1) - s.y0);
      crossings.emplace_back(x, wind);
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const auto& p, const auto& q) { return p.first < q.first; });
    int sum = 0;
    double start = 0;
    float* line = &buffer[std::size_t(row) * width * 4];
    for (const auto& [x, wind] : crossings) {
      const int before = sum;
      sum += wind;
      // A span opens when the sum leaves 0 and closes when it returns. Crossings +1, +1, -1, -1
      // therefore give one span from the first to the last, while +1, -1, +1, -1 give two with a
      // gap.
      if (before == 0 && sum != 0) {
        start = x;
      } else if (before != 0 && sum == 0) {
        // Takes the pixels whose centres lie within the span: from 1.2 to 4.6, p0 = ceil(0.7) = 1
        // and p1 = floor(4.1) = 4.
        const std::int64_t p0 = clamp_to_row(std::ceil(start - 0.5), 0, std::int64_t(width));
        const std::int64_t p1 = clamp_to_row(std::floor(x - 0.5), -1, std::int64_t(width) - 1);
        if (p1 < p0) continue;
        // The whole span is paid for before its first pixel is written.
        if (!budget.spend(std::uint64_t(p1 - p0 + 1))) return false;
        for (std::int64_t px = p0; px <= p1; ++px) {
          float* p = line + px * 4;
          p[0] = p[0] * keep + r;
          p[1] = p[1] * keep + g;
          p[2] = p[2] * keep + b;
          p[3] = p[3] * keep + alpha;
        }
      }
    }
  }
  return true;
}

Result<SpriteClip> render_sprite_clip(const SwfMovie& movie, std::string_view name, const SpriteLimits& limits) {
  auto exported = movie.exports.find(std::string(name));
  if (exported == movie.exports.end()) return fail(fmt::format("export {} missing", name));
  auto sprite = movie.sprites.find(exported->second);
  if (sprite == movie.sprites.end()) return fail(fmt::format("sprite {} missing", name));

  ClipPlan plan;
  auto frames = read_sprite_frames(movie.body(sprite->second), limits.max_frames, limits.max_display_entries);
  if (!frames) return fail(fmt::format("clip {} {}", name, frames.error()));
  plan.frames = std::move(*frames);

  // The shapes the clip shows, each parsed and flattened once.
  std::size_t items = 0, edges = 0;
  std::uint64_t drawn = 0;
  for (const SpriteFrame& frame : plan.frames) {
    for (const DisplayEntry& e : frame) {
      auto shape = movie.shapes.find(e.character);
      if (shape == movie.shapes.end()) continue;  // sprites and other characters are not drawn
      auto built = plan.edges.find(e.character);
      if (built == plan.edges.end()) {
        // The reader gets the remaining allowance plus one, so a shape that exceeds it comes back
        // with a count above the limit and is refused below, not drawn cut short.
        SwfShape parsed =
            read_swf_shape(movie.body(shape->second), shape->second.shape_version, limits.max_shape_items - items + 1);
        items += parsed.items;
        if (items > limits.max_shape_items) return fail(fmt::format("clip {} has too many shape records", name));
        built = plan.edges.emplace(e.character, build_shape_edges(parsed)).first;
        edges += built->second.size();
        if (edges > limits.max_shape_edges) return fail(fmt::format("clip {} has too many shape edges", name));
      }
      // Counts a shape again for each placement in each frame, since drawing costs that much even
      // though the edges are built once.
      drawn += built->second.size();
      if (drawn > limits.max_drawn_edges) return fail(fmt::format("clip {} draws too many edges", name));
    }
  }

  // Bounds of every edge end point in pixels.
  double x_lo = std::numeric_limits<double>::infinity(), x_hi = -x_lo, y_lo = x_lo, y_hi = -x_lo;
  bool any = false;
  // The bounds cover the whole clip, so its frames share one size and origin and the picture does
  // not shift between them. Line widths are not included; the margin is what leaves room for them.
  for (const SpriteFrame& frame : plan.frames) {
    for (const DisplayEntry& e : frame) {
      auto built = plan.edges.find(e.character);
      if (built == plan.edges.end()) continue;
      for (const ShapeEdge& edge : built->second) {
        for (Point p : {to_pixels(e.matrix, edge.x0, edge.y0), to_pixels(e.matrix, edge.x1, edge.y1)}) {
          if (std::isfinite(p.x)) x_lo = std::min(x_lo, p.x), x_hi = std::max(x_hi, p.x), any = true;
          if (std::isfinite(p.y)) y_lo = std::min(y_lo, p.y), y_hi = std::max(y_hi, p.y), any = true;
        }
      }
    }
  }
  if (!any || !std::isfinite(x_lo) || !std::isfinite(y_lo)) return fail(fmt::format("clip {} empty", name));

  // A margin of 4 pixels on each side; the longer side at most kSpriteClipSide.
  const double W = std::ceil(x_hi - x_lo) + 8, H = std::ceil(y_hi - y_lo) + 8;
  // Clips are shrunk but not enlarged: bounds of 592 x 100 give W = 600 and H = 108, scale 0.5 and
  // an output of 300 x 54.
  plan.scale = std::min(1.0, double(kSpriteClipSide) / std::max(W, H));
  auto side = [](double v) {
    return static_cast<std::uint32_t>(std::clamp(std::ceil(v), 1.0, double(kSpriteClipSide)));
  };
  plan.w = side(W * plan.scale);
  plan.h = side(H * plan.scale);
  plan.x_min = x_lo;
  plan.y_min = y_lo;
  // Checked before the buffer is allocated. At 300 x 300 the default limit accepts 93 frames
  // (8,370,000 pixels) and refuses 94 (8,460,000).
  if (std::uint64_t(plan.w) * plan.h * plan.frames.size() > limits.max_pixels)
    return fail(fmt::format("clip {} too large ({} x {}, {} frames)", name, plan.w, plan.h, plan.frames.size()));

  SpriteClip clip;
  clip.w = plan.w;
  clip.h = plan.h;
  std::vector<float> buffer(std::size_t(plan.w) * plan.h * 16);  // 2w x 2h x RGBA, reused
  FillBudget budget{limits.max_fill_work};
  for (const SpriteFrame& frame : plan.frames) {
    if (!draw_frame(plan, frame, buffer, budget)) return fail(fmt::format("clip {} too complex to draw", name));
    clip.frames.push_back(average_down(buffer, plan.w, plan.h));
  }
  return clip;
}

Result<EffectSprites> render_effect_sprites(std::string_view swf, const SpriteLimits& limits) {
  auto fws = swf_decompress(swf);
  if (!fws) return fail(fws.error());
  // The movie takes over the decompressed bytes, and the tag bodies read later are views into
  // them, so it has to live until the last clip is drawn.
  SwfMovie movie = index_swf_movie(std::move(*fws));
  EffectSprites out;
  for (std::size_t i = 0; i < kEffectSpriteNames.size(); ++i) {
    auto clip = render_sprite_clip(movie, kEffectSpriteNames[i], limits);
    if (!clip) return fail(clip.error());
    out.clips[i] = std::move(*clip);
  }
  return out;
}

}  // namespace tl
