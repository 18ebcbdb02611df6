/*
 * Draws a portrait texture as a clipped polygon or a plain quad, and stacks such layers into a
 * glow panel. The order of calls is the stacking order: shadow, glow, colour, grey, dimmed, each
 * over the ones before. The layers share one mirror flag and one clip.
 */
#include "gfx/art.h"

#include <algorithm>
#include <cmath>

#include "gfx/painter.h"
#include "gfx/shapes.h"

namespace tl {

namespace {
// Truncates, so callers add 0.5 where they want rounding; the shadow level does not.
std::uint8_t level_of(float v) { return std::uint8_t(std::trunc(std::clamp(v, 0.0f, 255.0f))); }
}  // namespace

void paint_legend_art(const Painter& p, const ArtClip& clip, TextureId texture, const Rect& r, Color tint) {
  Rect uv = clip.mirror ? Rect{{1, 0}, {0, 1}} : Rect{{0, 0}, {1, 1}};
  if (!clip.polygon.empty()) {
    paint_clipped_texture(p, texture, r, uv, tint, clip.polygon);
    return;
  }
  if (tint.a == 0 || !p.visible()) return;
  Painter::Draw draw(p);
  draw->AddImageQuad(texture, r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}, uv.min, {uv.max.x, uv.min.y},
                     uv.max, {uv.min.x, uv.max.y}, p.tint(tint).packed());
}

void paint_glow_rect(const Painter& p, const Portrait& portrait, const Rect& r, bool mirror, float a, float b, float c,
                     float g, std::span<const ImVec2> clip) {
  ArtClip ac{clip, mirror};
  if (g > 0) {
    // The margin follows the panel's size: a pad_ratio of 0.1 on a height of 200 gives 20.
    float m = portrait.pad_ratio * r.height();
    Rect s = r.expand(m);
    std::uint8_t shadow = level_of(102.0f * g);
    paint_legend_art(p, ac, portrait.silhouette, s.translate({0, 6}), Color{0, 0, 0, shadow});
    paint_legend_art(p, ac, portrait.silhouette, s, level(level_of(255.0f * g + 0.5f)));
  }
  // Colour gives way to the stronger weight, not to the sum: b 0.3 and c 0.5 at full opacity leave
  // it at level 128.
  float mix = std::isnan(c) ? b : std::max(b, c);
  paint_legend_art(p, ac, portrait.color, r, level(level_of((1.0f - mix) * a * 255.0f + 0.5f)));
  if (b > 0) paint_legend_art(p, ac, portrait.grey, r, level(level_of(b * a * 255.0f + 0.5f)));
  if (c > 0) paint_legend_art(p, ac, portrait.dimmed, r, level(level_of(a * c * 255.0f + 0.5f)));
}

}  // namespace tl
