#include "app/effects/effect_preview.h"


#include <algorithm>
#include <cmath>
#include <limits>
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
constexpr Color kWhite = rgb(0xFFFFFF);

constexpr int kMoves = 3;               // the dash, jump and landing columns
constexpr double kTicksPerSecond = 30;  // the game's animation rate
constexpr float kPercent = 100;         // speed, size and opacity settings are percentages

// The panel's parts below its top-left corner: the heading 14 inside it, the
// floor line 8 inside the box's sides and 3 high; below the floor each
// column's label, above it the "off" of a part switched off. Clips and
// stand-ins stand 2 below the floor line.
struct PanelLayout {
  float heading_inset = 14, heading_size = 10.88f;
  float fill_mix = 0.7f;  // of the panel colour into the box's, at the gradient's top
  float box_radius = 6;
  float floor_inset = 8, floor_height = 3, floor_radius = 1.5f;
  float label_drop = 11, label_size = 8;
  float off_rise = 16, off_size = 10;
  float foot_drop = 2;
};
constexpr PanelLayout kPanel;

// Repaint intervals, seconds: the clips at their own rate, the stand-ins
// while the renderer works, and the rainbow's colour steps.
constexpr double kClipRepaint = 0.033, kLoadingRepaint = 0.15, kRainbowRepaint = 0.06;

// Polygon figures: a circle gets 12 points and 1.5 more per point of radius,
// 64 at most; a rounded corner 6 segments.
constexpr float kCirclePointsPerRadius = 1.5f;
constexpr int kCircleMinPoints = 12, kCircleMaxPoints = 64;
constexpr int kCornerSegments = 6;

// The stand-in at 100 %, before its own scale, from the column's centre and
// its foot: three clouds and a wedge under them. The clouds and the wedge's
// tip bob up by half a point every 4 ticks, to 5 and back at 0 after 12 steps.
struct StandIn {
  struct Point {
    float x, y;
  };
  struct Cloud {
    float x, y, r;
  };
  float scale = 0.34f;
  Cloud clouds[3] = {{-22, -26, 22}, {4, -34, 28}, {30, -22, 20}};
  Point wedge_left{-60, -4}, wedge_tip{-20, -14}, wedge_right{60, -6};
  std::uint32_t ticks_per_step = 4, steps = 12;
  float step = 0.5f, bob_max = 5;
  float opacity = 0.8f;  // of the move's own
};
constexpr StandIn kStandIn;

// A circle as a convex polygon the painter fills.
Polygon circle_points(ImVec2 c, float r) {
  const int n = std::clamp(int(r * kCirclePointsPerRadius) + kCircleMinPoints, kCircleMinPoints, kCircleMaxPoints);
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
    for (int i = 0; i <= kCornerSegments; ++i) {
      const float a = (float(q) + float(i) / float(kCornerSegments)) * std::numbers::pi_v<float> / 2.0f;
      pts.push_back({centres[q].x + radius * std::cos(a), centres[q].y + radius * std::sin(a)});
    }
  return pts;
}

float column_centre(int j) { return ep::kBoxLeft + (float(j) + 0.5f) * ep::kColumnWidth; }

EffectTarget move_of(int j) { return EffectTarget(j + 1); }

bool clip_part_on(const EffectSettings& s, int j) { return j == 0 ? s.streak : s.puff; }

void paint_short_label(const Painter& p, const Theme& theme, float x, float floor, int j) {
  paint_text(p, {x, floor + kPanel.label_drop}, {Anchor::hcenter, Anchor::vcenter},
             kEffectTargetShortLabels[std::size_t(j) + 1], TextWeight::w800, kPanel.label_size, theme.muted, 0);
}

// The three clouds and the wedge that stand in for a move's effect.
void paint_fallback_shape(const Painter& p, float x, float floor, std::uint32_t tick, Color colour, float scale) {
  const StandIn& k = kStandIn;
  const float v = std::min(float((tick / k.ticks_per_step) % k.steps) * k.step, k.bob_max);
  const float s = scale * k.scale;
  const float b = floor + kPanel.foot_drop;
  for (const StandIn::Cloud& c : k.clouds)
    paint_polyline(p, circle_points({x + c.x * s, b + (c.y - v) * s}, c.r * s), colour);
  paint_triangle(p, {x + k.wedge_left.x * s, b + k.wedge_left.y * s},
                 {x + k.wedge_tip.x * s, b + (k.wedge_tip.y - v) * s},
                 {x + k.wedge_right.x * s, b + k.wedge_right.y * s}, colour);
}

}  // namespace

std::uint32_t effect_tick(double t) {
  if (!(t > 0)) return 0;
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  const double ticks = t * kTicksPerSecond;
  return ticks >= double(kMax) ? kMax : std::uint32_t(ticks);
}

void advance_preview_clip(std::uint64_t& frame, std::int32_t& hold, float& accum, std::uint32_t speed, std::size_t n) {
  if (hold > 0) {
    if (--hold == 0) frame = 0;
    return;
  }
  const std::uint64_t last = std::max<std::size_t>(n, 1) - 1;
  accum += float(speed) / kPercent;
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
  const GradientStop fill[] = {{0, mix_rgb(theme.panel, kPanel.fill_mix, rgb(ep::kBox))}, {1, theme.panel_dark}};
  paint_gradient_rect(p, panel, true, fill);
  paint_rect_inner_outline(p, panel, 1, theme.line);
  paint_text(p, {ep::kLeft + kPanel.heading_inset, y0 + kPanel.heading_inset}, {Anchor::left, Anchor::top}, "COMO FICA",
             TextWeight::w800, kPanel.heading_size, theme.muted, 0);
  paint_polyline(p,
                 rounded_rect_points({{ep::kBoxLeft, y0 + ep::kBoxTop}, {ep::kBoxRight, y0 + ep::kBoxBottom}},
                                     kPanel.box_radius),
                 rgb(ep::kBox));
  const float floor = y0 + ep::kFloor;
  const Rect floor_line{{ep::kBoxLeft + kPanel.floor_inset, floor},
                        {ep::kBoxRight - kPanel.floor_inset, floor + kPanel.floor_height}};
  paint_polyline(p, rounded_rect_points(floor_line, kPanel.floor_radius), rgb(ep::kFloorColour));

  // The game's animations, when the renderer has them.
  std::optional<std::filesystem::path> game;
  if (app.snapshot.selected_install) game = app.snapshot.selected_install->folder;
  std::shared_ptr<const EffectSprites> sprites = request_effect_sprites(game);

  if (sprites) {
    // Each clip in its column.
    for (int j = 0; j < kMoves; ++j) {
      const SpriteClip& clip = sprites->clips[std::size_t(j)];
      const EffectTarget move = move_of(j);
      const float x = column_centre(j);
      advance_preview_clip(fx.clip_frame[std::size_t(j)], fx.clip_hold[std::size_t(j)], fx.clip_accum[std::size_t(j)],
                           effective_target_speed(s, move), clip.frames.size());
      if (!clip_part_on(s, j)) {
        paint_text(p, {x, floor - kPanel.off_rise}, {Anchor::hcenter, Anchor::vcenter}, "off", TextWeight::w700,
                   kPanel.off_size, theme.muted, 0);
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
        const float scale = float(effective_target_scale(s, move)) / kPercent;
        const float hw = float(clip.w) * k * scale * 0.5f, hh = float(clip.h) * k * scale * 0.5f;
        const float foot = floor + kPanel.foot_drop;
        const Rect r{{x - hw, foot - 2 * hh}, {x + hw, foot}};
        const ImVec2 corners[] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
        paint_clipped_texture(p, tex, r, {{0, 0}, {1, 1}}, kWhite, corners);
      }
      paint_short_label(p, theme, x, floor, j);
    }
    gui.request_repaint_after(kClipRepaint);
  } else {
    // Stand-in shapes, bobbing with the tick.
    for (int j = 0; j < kMoves; ++j) {
      const EffectTarget move = move_of(j);
      const float x = column_centre(j);
      const std::optional<std::uint32_t> tint = effect_color_to_rgb(effective_target_color(s, move), tick);
      const float a = std::min(1.0f, float(effective_target_alpha(s, move)) / kPercent * kStandIn.opacity);
      const Color colour = fade_color(tint ? rgb(*tint) : kFallbackWhite, a);
      paint_fallback_shape(p, x, floor, tick, colour, float(effective_target_scale(s, move)) / kPercent);
      paint_short_label(p, theme, x, floor, j);
    }
    if (effect_sprites_loading()) gui.request_repaint_after(kLoadingRepaint);
  }

  // Rainbow colours move with the tick.
  bool rainbow = s.all == kSchemeRainbow;
  for (int j = 0; j < kMoves && !rainbow; ++j) rainbow = effective_target_color(s, move_of(j)).starts_with("rain");
  if (rainbow) gui.request_repaint_after(kRainbowRepaint);
}

}  // namespace tl
