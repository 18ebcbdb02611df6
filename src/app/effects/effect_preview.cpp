#include "app/effects/effect_preview.h"


#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/app.h"
#include "efeitos/effect_sprites.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"

namespace tl {

namespace ep = effect_preview;

namespace {

constexpr Color kFallbackWhite = rgb(0xF0F0F0);
constexpr float kLabelSize = 8.0f;

// A circle as a convex polygon the painter fills.
Polygon circle_points(ImVec2 c, float r) {
  const int n = std::clamp(int(r * 1.5f) + 12, 12, 64);
  Polygon pts;
  pts.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    const float a = float(i) * 2.0f * std::numbers::pi_v<float> / float(n);
    pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return pts;
}

// A filled rectangle with its corners rounded by radius.
Polygon rounded_rect_points(const Rect& r, float radius) {
  Polygon pts;
  const ImVec2 centres[] = {{r.max.x - radius, r.max.y - radius},
                            {r.min.x + radius, r.max.y - radius},
                            {r.min.x + radius, r.min.y + radius},
                            {r.max.x - radius, r.min.y + radius}};
  for (int q = 0; q < 4; ++q)
    for (int i = 0; i <= 6; ++i) {
      const float a = (float(q) + float(i) / 6.0f) * std::numbers::pi_v<float> / 2.0f;
      pts.push_back({centres[q].x + radius * std::cos(a), centres[q].y + radius * std::sin(a)});
    }
  return pts;
}

float column_centre(int j) { return ep::kBoxLeft + (float(j) + 0.5f) * ep::kColumnWidth; }

EffectTarget move_of(int j) { return EffectTarget(j + 1); }

bool clip_part_on(const EffectSettings& s, int j) { return j == 0 ? s.streak : s.puff; }

void paint_short_label(const Painter& p, const Theme& theme, float x, float floor, int j) {
  paint_text(p, {x, floor + 11}, {Anchor::hcenter, Anchor::vcenter}, kEffectTargetShortLabels[std::size_t(j) + 1],
             TextWeight::w800, kLabelSize, theme.muted, 0);
}

// The three clouds and the wedge that stand in for a move's effect.
void paint_fallback_shape(const Painter& p, float x, float floor, std::uint32_t tick, Color colour, float scale) {
  const float v = std::min(float((tick / 4) % 12) * 0.5f, 5.0f);
  const float s = scale * 0.34f;
  const float b = floor + 2;
  paint_polyline(p, circle_points({x - 22 * s, b + (-26 - v) * s}, 22 * s), colour);
  paint_polyline(p, circle_points({x + 4 * s, b + (-34 - v) * s}, 28 * s), colour);
  paint_polyline(p, circle_points({x + 30 * s, b + (-22 - v) * s}, 20 * s), colour);
  paint_triangle(p, {x - 60 * s, b - 4 * s}, {x - 20 * s, b + (-14 - v) * s}, {x + 60 * s, b - 6 * s}, colour);
}

}  // namespace

std::uint32_t effect_tick(double t) {
  if (!(t > 0)) return 0;
  const double ticks = t * 30.0;
  return ticks >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(ticks);
}

void advance_preview_clip(std::uint64_t& frame, std::int32_t& hold, float& accum, std::uint32_t speed, std::size_t n) {
  if (hold > 0) {
    if (--hold == 0) frame = 0;
    return;
  }
  const std::uint64_t last = std::max<std::size_t>(n, 1) - 1;
  accum += float(speed) / 100.0f;
  while (accum >= 1.0f) {
    accum -= 1.0f;
    if (++frame >= last + 1) {
      frame = last;
      hold = kEffectClipHold;
      break;
    }
  }
}

std::vector<std::uint8_t> tint_effect_frame(std::span<const std::uint8_t> rgba, std::optional<std::uint32_t> tint,
                                            std::uint32_t alpha_percent) {
  std::vector<std::uint8_t> out(rgba.begin(), rgba.end());
  const std::uint32_t t[3] = {tint ? (*tint >> 16) & 0xFF : 255, tint ? (*tint >> 8) & 0xFF : 255,
                              tint ? *tint & 0xFF : 255};
  for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
    if (tint)
      for (int c = 0; c < 3; ++c)
        out[i + std::size_t(c)] = std::uint8_t(std::uint32_t(out[i + std::size_t(c)]) * t[c] / 255);
    out[i + 3] = std::uint8_t(std::min<std::uint64_t>(std::uint64_t(out[i + 3]) * alpha_percent / 100, 255));
  }
  return out;
}

TextureId effect_frame_texture(std::map<EffectTextureKey, EffectTexture>& cache, const EffectTextureKey& key,
                               double now, const std::function<TextureId()>& make) {
  if (auto it = cache.find(key); it != cache.end()) {
    it->second.last_use = now;
    return it->second.id;
  }
  if (cache.size() >= kEffectTextureCacheMax) {
    auto oldest = std::min_element(cache.begin(), cache.end(),
                                   [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
    delete_texture(oldest->second.id);
    cache.erase(oldest);
  }
  TextureId id = make();
  cache[key] = {id, now};
  return id;
}

void draw_effect_preview(App& app, Gui& gui, ImGuiContext&, const Painter& p, const Theme& theme, float y0, float h,
                         double t) {
  EffectsBlock& fx = app.effects;
  const EffectSettings& s = fx.settings;
  const std::uint32_t tick = effect_tick(t);

  // Panel, heading, box and floor.
  const Rect panel{{ep::kLeft, y0}, {ep::kRight, y0 + h}};
  const GradientStop fill[] = {{0, mix_rgb(theme.panel, 0.7f, rgb(ep::kBox))}, {1, theme.panel_dark}};
  paint_gradient_rect(p, panel, true, fill);
  paint_rect_inner_outline(p, panel, 1, theme.line);
  paint_text(p, {236, y0 + 14}, {Anchor::left, Anchor::top}, "COMO FICA", TextWeight::w800, 10.88f, theme.muted, 0);
  paint_polyline(p, rounded_rect_points({{ep::kBoxLeft, y0 + ep::kBoxTop}, {ep::kBoxRight, y0 + ep::kBoxBottom}}, 6),
                 rgb(ep::kBox));
  paint_polyline(p, rounded_rect_points({{242, y0 + ep::kFloor}, {434, y0 + ep::kFloor + 3}}, 1.5f),
                 rgb(ep::kFloorColour));
  const float floor = y0 + ep::kFloor;

  // The game's animations, when the renderer has them.
  std::optional<std::filesystem::path> game;
  if (app.snapshot.selected_install) game = app.snapshot.selected_install->folder;
  std::shared_ptr<const EffectSprites> sprites = request_effect_sprites(game);

  if (sprites) {
    // Each clip in its column.
    for (int j = 0; j < 3; ++j) {
      const SpriteClip& clip = sprites->clips[std::size_t(j)];
      const EffectTarget move = move_of(j);
      const float x = column_centre(j);
      advance_preview_clip(fx.clip_frame[std::size_t(j)], fx.clip_hold[std::size_t(j)], fx.clip_accum[std::size_t(j)],
                           effective_target_speed(s, move), clip.frames.size());
      if (!clip_part_on(s, j)) {
        paint_text(p, {x, floor - 16}, {Anchor::hcenter, Anchor::vcenter}, "off", TextWeight::w700, 10, theme.muted, 0);
      } else if (!clip.frames.empty()) {
        const std::uint64_t frame = std::min<std::uint64_t>(fx.clip_frame[std::size_t(j)], clip.frames.size() - 1);
        const std::optional<std::uint32_t> tint = effect_color_to_rgb(effective_target_color(s, move), tick);
        const std::uint32_t alpha = effective_target_alpha(s, move);
        const EffectTextureKey key{std::uint8_t(j), frame, tint.has_value(), tint.value_or(0), alpha};
        TextureId tex = effect_frame_texture(fx.texture_cache, key, t, [&] {
          std::vector<std::uint8_t> px = tint_effect_frame(clip.frames[frame], tint, alpha);
          premultiply(px);
          return create_texture(clip.w, clip.h, px);
        });
        const float k = ep::kSpriteSide / float(std::max(clip.w, clip.h));
        const float scale = float(effective_target_scale(s, move)) / 100.0f;
        const float hw = float(clip.w) * k * scale * 0.5f, hh = float(clip.h) * k * scale * 0.5f;
        const Rect r{{x - hw, floor + 2 - 2 * hh}, {x + hw, floor + 2}};
        const ImVec2 corners[] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
        paint_clipped_texture(p, tex, r, {{0, 0}, {1, 1}}, rgb(0xFFFFFF), corners);
      }
      paint_short_label(p, theme, x, floor, j);
    }
    gui.request_repaint_after(0.033);
  } else {
    // Stand-in shapes, bobbing with the tick.
    for (int j = 0; j < 3; ++j) {
      const EffectTarget move = move_of(j);
      const float x = column_centre(j);
      const std::optional<std::uint32_t> tint = effect_color_to_rgb(effective_target_color(s, move), tick);
      const float a = std::min(1.0f, float(effective_target_alpha(s, move)) / 100.0f * 0.8f);
      const Color colour = fade_color(tint ? rgb(*tint) : kFallbackWhite, a);
      paint_fallback_shape(p, x, floor, tick, colour, float(effective_target_scale(s, move)) / 100.0f);
      paint_short_label(p, theme, x, floor, j);
    }
    if (effect_sprites_loading()) gui.request_repaint_after(0.15);
  }

  // Rainbow colours move with the tick.
  bool rainbow = s.all == kSchemeRainbow;
  for (int j = 0; j < 3 && !rainbow; ++j) rainbow = effective_target_color(s, move_of(j)).starts_with("rain");
  if (rainbow) gui.request_repaint_after(0.06);
}

}  // namespace tl
