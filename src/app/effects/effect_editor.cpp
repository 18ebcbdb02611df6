// [SECTION] index: rules (snapshot, targets, picker, sliders, layout, hex,
// tags, publish checks, USAR), drawing helpers, the editor.
#include "app/effects/effect_editor.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/effects/effect_preview.h"
#include "comunidade/store.h"
#include "core/unicode.h"
#include "efeitos/effect_file.h"
#include "efeitos/effect_jobs.h"
#include "engine/folders.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "game/detection.h"
#include "net/server_api.h"
#include "platform/thread.h"

namespace tl {

namespace {

constexpr const char* kReadyForEngine = "Efeito pronto: vale na próxima vez que a engine abrir.";
constexpr const char* kRestartGame = " Feche e abra o jogo pra valer.";
constexpr const char* kSavedForLater = "Efeito guardado. {}";
constexpr const char* kCopied = "{} copiada: use COLAR em outra parte.";
constexpr const char* kFooter =
    "USAR guarda o efeito pra engine (vale quando ela abrir). PUBLICAR manda pra Comunidade, mesmo limite diário e "
    "mesma moderação das cores.";

constexpr std::uint32_t kPanelTint = 0x16233A;

// Editor geometry, x in window points, y below the editor's top.
constexpr float kMiddleLeft = 470, kMiddleRight = 742;
constexpr float kPickerLeft = 758, kPickerRight = 1038;
constexpr float kSquareLeft = 772, kSquareRight = 962, kSquareTop = 38, kSquareSide = 150;
// The bar is drawn 16 wide but takes the pointer 3 points further on both sides, which makes it
// easier to grab.
constexpr float kHueLeft = 972, kHueRight = 988, kHueHitLeft = 969, kHueHitRight = 991;
constexpr float kSwatchLeft = 998, kSwatchRight = 1024;  // the current colour; the buttons below end with it
constexpr float kNewWidth = 64;                           // NOVO, right-aligned with the middle column
constexpr Color kMarkEdge{0, 0, 0, 0x8C};
constexpr float kFieldHeight = 36, kNameRight = 522, kDescLeft = 534, kDescRight = 834;  // the row under the editor
constexpr float kTagsLeft = 312, kTagRowStep = 30;
constexpr float kChipHeight = 26, kChipGap = 6, kChipPad = 16;
constexpr float kChipLabelSize = 12.16f, kChipSpacing = 0.61f;

// The per-move arrays have no slot for EffectTarget::All, so the targets after it map to 0, 1 and
// 2. Callers must rule out All first: its index would wrap round to a huge number.
std::size_t move_index(EffectTarget t) { return std::size_t(t) - 1; }

// Limits plus two member pointers, the shared value and the per-move overrides, so that one piece
// of code can read and step the three sliders.
struct SliderRange {
  std::uint32_t min, max;
  std::uint32_t EffectSettings::*global;
  std::array<std::optional<std::uint32_t>, 3> EffectSettings::*own;
};
// Speed leaves the switch and takes the final return, which also gives the function a result for a
// value outside the enum.
SliderRange slider_range(EffectSlider which) {
  switch (which) {
    case EffectSlider::opacity:
      return {kEffectAlphaMin, kEffectAlphaMax, &EffectSettings::alpha, &EffectSettings::move_alpha};
    case EffectSlider::size:
      return {kEffectScaleMin, kEffectScaleMax, &EffectSettings::scale, &EffectSettings::move_scale};
    case EffectSlider::speed:
      break;
  }
  return {kEffectSpeedMin, kEffectSpeedMax, &EffectSettings::speed, &EffectSettings::move_speed};
}

// The top byte is masked off and zeros are kept, so 0x00FF80 gives "00FF80". Stored colours use
// the lower-case form, the hex field the upper-case one.
std::string hex_digits(std::uint32_t rgb_value, bool upper) {
  return upper ? fmt::format("{:06X}", rgb_value & 0xFFFFFF) : fmt::format("{:06x}", rgb_value & 0xFFFFFF);
}

// Tests whether an override is set, not whether it differs: a move with its own 100 counts.
bool has_number_override(const EffectSettings& s) {
  for (std::size_t i = 0; i < 3; ++i)
    if (s.move_alpha[i] || s.move_scale[i] || s.move_speed[i]) return true;
  return false;
}

// A plain area that takes the pointer where the painter's input reaches.
struct AreaHit {
  bool hovered = false, clicked = false, held = false;
};
AreaHit hit_area(const Painter& p, std::string_view id, std::int64_t index, const Rect& r) {
  AreaHit h;
  // Leaves before any ImGui item is made. InvisibleButton does not accept a zero size, and an area
  // wholly outside the clip should not take the pointer.
  if (r.empty() || r.intersect(p.clip()).empty()) return h;
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetCursorScreenPos(r.min);
  // The mask keeps the id within a non-negative int, which is what PushID takes here.
  ImGui::PushID(int(ui_id(id, index) & 0x7FFFFFFF));
  const bool pressed = ImGui::InvisibleButton("area", ImVec2(r.width(), r.height()));
  const bool active = ImGui::IsItemActive();
  ImGui::PopID();
  // The press must have started where this painter takes input. Otherwise a button partly covered
  // or scrolled out of the clip could react to a press meant for something else.
  const bool began_here = p.hits(io.MouseClickedPos[0]);
  h.hovered = p.hovered(r);
  h.held = active && began_here;
  h.clicked = pressed && began_here && h.hovered;
  if (h.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return h;
}

// A preset chip is measured at the label size of a tall button; the other
// chips at the size their 26-high buttons draw the label with.
float chip_width(const Painter& p, std::string_view label, float size = kChipLabelSize) {
  return text_width(p.type(), label, TextWeight::w800, size, kChipSpacing) + kChipPad;
}
// Measures with the font size that a button of kChipHeight uses for its label, so the chip's width
// fits the text drawn in it.
float small_chip_width(const Painter& p, std::string_view label) {
  return chip_width(p, label, widget_geometry::button_label_size(kChipHeight));
}

void panel_fill(const Painter& p, const Theme& theme, const Rect& r) {
  const GradientStop fill[] = {{0, mix_rgb(theme.panel, 0.7f, rgb(kPanelTint))}, {1, theme.panel_dark}};
  paint_gradient_rect(p, r, true, fill);
  paint_rect_inner_outline(p, r, 1, theme.line);
}

void small_heading(const Painter& p, const Theme& theme, ImVec2 at, std::string_view text) {
  paint_text(p, at, {Anchor::left, Anchor::top}, text, TextWeight::w800, 10.24f, theme.muted, 0.4f);
}

}  // namespace

// ---- [SECTION] Rules ----

EffectSettings snapshot_effect_settings(const EffectsBlock& fx) {
  // Simple mode keeps just the shared colour and opacity and takes the rest from the defaults, so
  // settings that this mode does not show cannot slip into a saved or published effect.
  if (fx.advanced) return fx.settings;
  EffectSettings s = default_effect_settings();
  s.all = fx.settings.all;
  s.alpha = fx.settings.alpha;
  return s;
}

// The text may be a "#rrggbb" colour or a scheme key such as kSchemeRainbow. For a single move
// this creates the override if there was none; the other targets keep theirs.
void set_target_color(EffectsBlock& fx, std::string text) {
  if (fx.target == EffectTarget::All)
    fx.settings.all = std::move(text);
  else
    fx.settings.move_color[move_index(fx.target)] = std::move(text);
}

// Rebuilds the picker and the hex field from the stored colour; call it after changing the target
// or its colour by other means than the picker. A scheme key is not hex, so its colour at step 0
// is used, and text that neither reads ends as white.
void sync_effect_color_picker(EffectsBlock& fx) {
  const std::string& text = effective_target_color(fx.settings, fx.target);
  std::uint32_t colour = parse_hex_color(text).or_else([&] { return effect_color_to_rgb(text, 0); }).value_or(0xFFFFFF);
  fx.picker_hsv = color_to_hsv(rgb(colour));
  fx.hex.text = "#" + hex_digits(colour, true);
  fx.hex.invalid = false;
}

// Going to simple mode drops the per-move overrides and sets size, speed and parts back, keeping
// the shared colour and opacity. Returning to advanced does not bring them back. The target
// becomes All in both directions, because simple mode has no row for a single move.
void set_editor_mode(EffectsBlock& fx, bool advanced) {
  fx.advanced = advanced;
  if (!advanced) {
    EffectSettings& s = fx.settings;
    s.move_color = {};
    s.move_alpha = {};
    s.move_scale = {};
    s.move_speed = {};
    s.scale = 100;
    s.speed = 100;
    s.streak = s.puff = s.bits = true;
  }
  fx.target = EffectTarget::All;
  sync_effect_color_picker(fx);
}

// Setting edit_id to 0 makes the next publish a new effect instead of a new version. The token,
// the copied colour and the recent colours stay as they are.
void reset_effect_editor(EffectsBlock& fx) {
  fx.settings = default_effect_settings();
  fx.advanced = false;
  fx.target = EffectTarget::All;
  fx.hex.text.clear();
  fx.hex.invalid = false;
  fx.name = kDefaultEffectName;
  fx.description.clear();
  fx.tags.clear();
  fx.edit_id = 0;
  sync_effect_color_picker(fx);
}

// Emptying the overrides, rather than copying the shared values into them, makes the move follow
// later changes to All as well.
void follow_all(EffectsBlock& fx) {
  if (fx.target == EffectTarget::All) return;
  const std::size_t i = move_index(fx.target);
  fx.settings.move_color[i].reset();
  fx.settings.move_alpha[i].reset();
  fx.settings.move_scale[i].reset();
  fx.settings.move_speed[i].reset();
  sync_effect_color_picker(fx);
}

// The move's own value if it has one, otherwise the shared one. Stepping and the label both build
// on this.
std::uint32_t effect_slider_value(const EffectsBlock& fx, EffectSlider which) {
  const SliderRange r = slider_range(which);
  if (fx.target != EffectTarget::All)
    if (const auto& own = (fx.settings.*r.own)[move_index(fx.target)]) return *own;
  return fx.settings.*r.global;
}

std::string effect_slider_text(const EffectsBlock& fx, EffectSlider which) {
  const std::uint32_t v = effect_slider_value(fx, which);
  std::string out = fmt::format("{}%", v);
  if (v == 100)
    out += " (DO JOGO)";
  else if (which == EffectSlider::opacity && v >= kEffectAlphaMax)
    out += " (SÓLIDO)";
  const SliderRange r = slider_range(which);
  if (fx.target != EffectTarget::All && !(fx.settings.*r.own)[move_index(fx.target)]) out += " · TODOS";
  return out;
}

// Starts from the value in effect, so a move that follows a shared 100 gets its own 125 on one
// step up, if the range allows it, while the shared value stays.
void step_effect_slider(EffectsBlock& fx, EffectSlider which, int step) {
  // Without this return a frame with no click would write the shared value into the move as an
  // override, and the move would stop following All.
  if (step == 0) return;
  const SliderRange r = slider_range(which);
  // Signed 64-bit arithmetic lets a step down pass below zero and be clamped to the minimum;
  // unsigned arithmetic would wrap and land on the maximum.
  const std::int64_t next =
      std::clamp<std::int64_t>(std::int64_t(effect_slider_value(fx, which)) + 25 * step, r.min, r.max);
  if (fx.target != EffectTarget::All)
    (fx.settings.*r.own)[move_index(fx.target)] = std::uint32_t(next);
  else
    fx.settings.*r.global = std::uint32_t(next);
}

std::string effect_target_caption(const EffectSettings& s, EffectTarget target) {
  const std::string& c = effective_target_color(s, target);
  std::string out = c == kSchemeLegend    ? "LEGEND"
                    : c == kSchemeRainbow ? "ARCO-ÍRIS"
                    : c == kSchemeDefault ? "PADRÃO"
                                          : unicode_upper(c);
  if (target != EffectTarget::All && !s.move_color[move_index(target)]) out += " (todos)";
  return out;
}

// Label widths come without padding, which is added here. With three labels of 100 the chips are
// 116 wide: they start at 470 and 592, and the third would end at 830, past 742, so it moves to a
// new row 30 lower.
std::vector<Rect> effect_preset_layout(float top, std::span<const float> label_widths) {
  std::vector<Rect> out;
  float x = kMiddleLeft, y = top;
  for (float lw : label_widths) {
    const float w = lw + kChipPad;
    // The first test lets a chip wider than the column stay at the start of its row; without it
    // such a chip would leave an empty row above.
    if (x > kMiddleLeft && x + w > kMiddleRight) {
      x = kMiddleLeft;
      y += 30;
    }
    out.push_back({{x, y}, {x + w, y + kChipHeight}});
    x += w + kChipGap;
  }
  return out;
}

// Laid out from top 0, the last chip's y is 0, 30, 60 and so on, so dividing by 30 gives the rows
// beyond the first.
int effect_preset_extra_rows(std::span<const float> label_widths) {
  auto rects = effect_preset_layout(0, label_widths);
  return rects.empty() ? 0 : int(std::lround(rects.back().min.y / 30));
}

// Repeats the vertical sums of draw_middle and must change with them: 34 for the follow button, 56
// for the parts block. Simple mode without extra rows gives 150 and is raised to 372; advanced
// with a move selected and two extra rows gives 438.
float effect_editor_height(bool advanced, bool move_selected, int extra_rows) {
  const float h = (advanced ? 248.0f : 110.0f) + 30.0f * float(extra_rows) + 26 +
                  (advanced && move_selected ? 34.0f : 0.0f) + (advanced ? 56.0f : 0.0f) + 14;
  return std::max(372.0f, h);
}

// The "#" is added for parsing and not to the field, so the typed text does not shift under the
// cursor. Text that is not yet a full colour just marks the field invalid, and the stored colour
// stays until the text parses.
void edit_effect_hex(EffectsBlock& fx) {
  fx.hex.text = unicode_upper(fx.hex.text);
  const std::string text = fx.hex.text.starts_with('#') ? fx.hex.text : "#" + fx.hex.text;
  if (auto c = parse_hex_strict(text)) {
    fx.hex.invalid = false;
    fx.picker_hsv = color_to_hsv(*c);
    set_target_color(fx, "#" + hex_digits(color_number(*c), false));
  } else {
    fx.hex.invalid = true;
  }
}

// Removal is tried before the limit is checked, so a chosen tag can still be taken off when the
// list is full. A returned text is the reason why the tag was not added.
std::optional<std::string> toggle_effect_tag(EffectsBlock& fx, std::string_view word) {
  if (auto it = std::find(fx.tags.begin(), fx.tags.end(), word); it != fx.tags.end()) {
    fx.tags.erase(it);
    return std::nullopt;
  }
  if (fx.tags.size() >= kMaxTags) return std::string(kTooManyTags);
  fx.tags.emplace_back(word);
  return std::nullopt;
}

// Returns the first reason that applies: no token, then a trimmed name under two code points, then
// an effect equal to the game's own. Code points are counted, so an accented letter does not pass
// as two.
std::optional<std::string> effect_publish_refusal(const EffectsBlock& fx, bool has_token) {
  if (!has_token) return std::string(kNotLinkedHint);
  const std::string name = std::string(unicode_trim(fx.name));
  if (code_point_count(name) < 2) return std::string(kEffectNameTooShort);
  const EffectSettings& s = fx.settings;
  bool plain =
      !has_number_override(s) && s.alpha == 100 && s.scale == 100 && s.speed == 100 && s.streak && s.puff && s.bits;
  // Any colour override counts as a change here, even one that names the default scheme; the loop
  // after it then checks the colours in effect.
  for (std::size_t i = 0; i < 3; ++i) plain = plain && !s.move_color[i];
  for (int t = 0; t < 4; ++t) plain = plain && effective_target_color(s, EffectTarget(t)) == kSchemeDefault;
  if (plain) return std::string(kEffectIsDefault);
  return std::nullopt;
}

// Takes the snapshot first, so the recent colours and the file come from the same settings.
std::string use_effect(const EffectsBlock& fx, const EffectUseContext& ctx) {
  const EffectSettings s = snapshot_effect_settings(fx);
  // Scheme keys fail the hex parse and are skipped, so just real colours enter the recent list.
  // This happens before the save, so they are recorded even if writing the effect fails.
  for (int t = 0; t < 4; ++t)
    if (auto c = parse_hex_color(effective_target_color(s, EffectTarget(t)))) push_recent_colour(ctx.storage, *c);
  if (auto saved = save_effect_file(ctx.storage, s); !saved)
    return fmt::format(fmt::runtime(kEffectNotSaved), saved.error());
  // The advice to restart the game is added just when the engine is the client's and the game is
  // running; without that engine the message says the effect was kept for later.
  if (ctx.client_engine) return std::string(kReadyForEngine) + (ctx.game_running ? kRestartGame : "");
  return fmt::format(fmt::runtime(kSavedForLater), kEffectOnlyWithEngine);
}

// ---- [SECTION] Drawing helpers ----

void draw_color_swatch(const Painter& p, const Rect& r, std::string_view scheme, Color frame) {
  // The frame colour fills the whole rectangle, and the inner one, 2 smaller on each side, is
  // painted over it, which leaves a border.
  paint_rect(p, r, frame);
  const Rect in = r.shrink(2);
  if (scheme == kSchemeLegend) {
    paint_rect(p, in, rgb(kLegendMarkerRgb));
  } else if (scheme == kSchemeDefault) {
    paint_rect(p, in, rgb(0xEBEBEB));
    paint_rect(p, {in.center(), in.max}, rgb(0xA0A0A0));
  } else if (scheme == kSchemeRainbow) {
    // Six stripes sample the rainbow at steps 0, 16, 32, 48, 64 and 80. They overlap by half a
    // point to hide seams, and the last one is held to the inner edge so it does not cover the
    // frame.
    const float share = in.width() / 6;
    for (int i = 0; i < 6; ++i) {
      const float x = in.min.x + share * float(i);
      const Rect stripe{{x, in.min.y}, {std::min(x + share + 0.5f, in.max.x), in.max.y}};
      paint_rect(p, stripe, rgb(effect_color_to_rgb(kSchemeRainbow, std::uint32_t(16 * i)).value_or(0)));
    }
  } else {
    paint_rect(p, in, rgb(parse_hex_color(scheme).value_or(0x808080)));
  }
}

namespace {

void draw_effect_slider(App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, float y, EffectSlider which,
                        std::string_view label) {
  // Indexed by the enum's value, so the order must match opacity, size, speed.
  static constexpr const char* kIds[] = {"efx-alpha", "efx-scale", "efx-speed"};
  small_heading(p, theme, {234, y}, label);
  const std::string value = effect_slider_text(app.effects, which);
  // The text is made before the step is applied, so a change is shown from the next frame on.
  const int step = dropdown(ui, p, theme, kIds[int(which)], {{234, y + 16}, {442, y + 44}}, "", value);
  step_effect_slider(app.effects, which, step);
}

// The saturation/value square, the hue bar, their markers and the swatch.
void draw_picker(ImGuiContext& ui, App& app, const Painter& p, float y0) {
  EffectsBlock& fx = app.effects;
  const float top = y0 + kSquareTop, bottom = top + kSquareSide;
  const Rect square{{kSquareLeft, top}, {kSquareRight, bottom}};
  const ColourPickerLayout layout{ui_id("efx-sv", 0), ui_id("efx-hue", 0), square,
                                  {{kHueLeft, top}, {kHueRight, bottom}}, {{kHueHitLeft, top}, {kHueHitRight, bottom}},
                                  PickerMarks::ring, square.expand(1), kMarkEdge};
  const bool dragged = colour_picker(ui, p, layout, fx.picker_hsv);
  const Color current = hsv_to_color(fx.picker_hsv.h, fx.picker_hsv.s, fx.picker_hsv.v);
  // The target's colour is written just while dragging. Doing it on each draw would replace a
  // scheme such as the rainbow with a fixed colour as soon as the panel appeared. The picker is
  // not synced back from the text either, since a grey or black has no hue and the hue marker
  // would jump.
  if (dragged) {
    set_target_color(fx, "#" + hex_digits(color_number(current), false));
    // What is being typed stays; the field shows the colour once it is left.
    if (!fx.hex.focused) {
      fx.hex.text = "#" + hex_digits(color_number(current), true);
      fx.hex.invalid = false;
    }
  }
  paint_rect(p, {{kSwatchLeft, top}, {kSwatchRight, bottom}}, current);
}

void draw_colour_panel(App& app, Gui&, ImGuiContext& ui, const Painter& p, const Theme& theme, float y0, float h,
                       double t) {
  EffectsBlock& fx = app.effects;
  panel_fill(p, theme, {{kPickerLeft, y0}, {kPickerRight, y0 + h}});
  paint_text(p, {kSquareLeft, y0 + 14}, {Anchor::left, Anchor::top}, "COR: ", TextWeight::w800, 10.88f, theme.muted,
             0.4f);
  // A trailing blank has no width on its own: the gap is the width of one beside a letter.
  const float blank = text_width(p.type(), "R R", TextWeight::w800, 10.88f, 0.4f) -
                      text_width(p.type(), "RR", TextWeight::w800, 10.88f, 0.4f);
  const float name_x = kSquareLeft + text_width(p.type(), "COR:", TextWeight::w800, 10.88f, 0.4f) + blank;
  paint_text(p, {name_x, y0 + 14}, {Anchor::left, Anchor::top}, kEffectTargetLabels[std::size_t(fx.target)],
             TextWeight::w800, 10.88f, kTextColor, 0.4f);

  draw_picker(ui, app, p, y0);

  const Rect hex{{kSquareLeft, y0 + 200}, {kSwatchRight, y0 + 234}};
  const HexEdit r = hex_field(ui, p, theme, "efx-hex", hex, fx.hex, "#RRGGBB", TextFilter::upper);
  // A valid edit changes the target at once. On leaving the field the text is rebuilt from the
  // stored colour, so a half-typed or invalid entry disappears.
  if (r.edited) edit_effect_hex(fx);
  if (r.left) sync_effect_color_picker(fx);

  // Read after the hex field, so a colour typed in this frame is the one that COPIAR takes. For a
  // scheme this is the plain colour that the picker stands on.
  const Color current = hsv_to_color(fx.picker_hsv.h, fx.picker_hsv.s, fx.picker_hsv.v);
  if (accent_button(ui, p, theme, "efx-copy", {{kSquareLeft, y0 + 244}, {894, y0 + 272}}, "COPIAR",
                    ButtonVariant::secondary)) {
    // COLAR reads this field, not the system clipboard, so text copied in another program has no
    // effect on it.
    fx.copied_colour = color_number(current);
    const std::string text = "#" + hex_digits(*fx.copied_colour, true);
    ImGui::SetClipboardText(text.c_str());
    show_toast(app, t, fmt::format(fmt::runtime(kCopied), text));
  }
  if (accent_button(ui, p, theme, "efx-paste", {{902, y0 + 244}, {kSwatchRight, y0 + 272}}, "COLAR",
                    fx.copied_colour ? ButtonVariant::secondary : ButtonVariant::inactive) &&
      fx.copied_colour) {
    set_target_color(fx, "#" + hex_digits(*fx.copied_colour, false));
    sync_effect_color_picker(fx);
  }

  small_heading(p, theme, {kSquareLeft, y0 + 284}, "RECENTES");
  // At most ten squares, 22.4 apart: the tenth ends at about 992.6, inside the panel's inner edge
  // at 1024.
  for (std::size_t k = 0; k < std::min<std::size_t>(fx.recent_colours.size(), 10); ++k) {
    const float x = kSquareLeft + 22.4f * float(k);
    const Rect sq{{x, y0 + 302}, {x + 19, y0 + 321}};
    AreaHit hit = hit_area(p, "efx-rec", std::int64_t(k), sq);
    paint_rect(p, sq, rgb(fx.recent_colours[k]));
    paint_rect_inner_outline(p, sq, 1, hit.hovered ? kTextColor : Color{0x2E, 0x2E, 0x2E, 0x80});
    if (hit.clicked) {
      set_target_color(fx, "#" + hex_digits(fx.recent_colours[k], false));
      sync_effect_color_picker(fx);
    }
  }
}

// The middle column: mode, NOVO, targets, parts, presets, IGUAL A TODOS.
void draw_middle(App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, float y0,
                 std::span<const float> preset_widths) {
  EffectsBlock& fx = app.effects;
  static constexpr std::string_view kModes[] = {"SIMPLES", "AVANÇADO"};
  SegmentedChoice mode =
      segmented_chooser(ui, p, theme, "efx-ed-mode", kMiddleLeft, y0, kModes, fx.advanced ? 1 : 0, true, false);
  // A click on the mode already in use is ignored; set_editor_mode would otherwise reset the
  // target and, in simple mode, the size, speed and parts.
  if (mode.clicked && (mode.index == 1) != fx.advanced) set_editor_mode(fx, mode.index == 1);
  if (accent_button(ui, p, theme, "efx-new", {{kMiddleRight - kNewWidth, y0 + 1}, {kMiddleRight, y0 + 29}}, "NOVO",
                    ButtonVariant::secondary))
    reset_effect_editor(fx);

  // Simple mode shows the first row alone, the one for All, which is also the target that
  // set_editor_mode selects.
  const int rows = fx.advanced ? 4 : 1;
  for (int o = 0; o < rows; ++o) {
    const EffectTarget target = EffectTarget(o);
    const Rect row{{kMiddleLeft, y0 + 40 + 46.0f * float(o)}, {kMiddleRight, y0 + 80 + 46.0f * float(o)}};
    const bool selected = fx.target == target;
    AreaHit hit = hit_area(p, "efx-t", o, row);
    paint_rect(p, row, theme.panel_dark);
    if (selected) {
      paint_rect_inner_outline(p, row, 2, theme.accent_live);
      paint_rect(p, {row.min, {473, row.max.y}}, theme.accent_live);
    } else {
      paint_rect_inner_outline(p, row, 1, hit.hovered ? theme.muted : theme.line);
    }
    const float mid = row.center().y;
    paint_text(p, {480, mid}, {Anchor::left, Anchor::vcenter}, kEffectTargetLabels[std::size_t(o)], TextWeight::w800,
               10.88f, selected ? kTextColor : theme.muted, 0.4f);
    draw_color_swatch(p, {{582, mid - 12}, {616, mid + 12}}, effective_target_color(fx.settings, target), theme.line);
    paint_text(p, {624, mid}, {Anchor::left, Anchor::vcenter}, effect_target_caption(fx.settings, target),
               TextWeight::w700, 10.5f, theme.muted, 0);
    if (hit.clicked) {
      fx.target = target;
      sync_effect_color_picker(fx);
    }
  }

  // The next block starts 4 below the rows: at y0 + 228 with four rows of 46, at y0 + 90 with one.
  float w = y0 + 40 + (fx.advanced ? 184 : 46) + 4;
  if (fx.advanced) {
    small_heading(p, theme, {kMiddleLeft, w}, "PARTES DO EFEITO");
    // Pointers into the settings, in the order of kEffectPartLabels, so a press flips the matching
    // flag directly.
    bool* parts[] = {&fx.settings.streak, &fx.settings.puff, &fx.settings.bits};
    float x = kMiddleLeft;
    for (int i = 0; i < 3; ++i) {
      const float cw = small_chip_width(p, kEffectPartLabels[std::size_t(i)]);
      if (text_id_button(ui, p, theme, "efx-part", i, {{x, w + 20}, {x + cw, w + 20 + kChipHeight}},
                         kEffectPartLabels[std::size_t(i)],
                         *parts[i] ? ButtonVariant::primary : ButtonVariant::secondary)) {
        *parts[i] = !*parts[i];
        sync_effect_color_picker(fx);
      }
      x += cw + kChipGap;
    }
    w += 56;
  }

  small_heading(p, theme, {kMiddleLeft, w}, "ATALHOS");
  w += 20;
  const std::vector<Rect> chips = effect_preset_layout(w, preset_widths);
  const std::string& current = effective_target_color(fx.settings, fx.target);
  for (std::size_t i = 0; i < kEffectPresets.size(); ++i) {
    const EffectPreset& pre = kEffectPresets[i];
    if (pair_id_button(ui, p, theme, "efx-pre", pre.key, chips[i], pre.label, current != pre.key)) {
      set_target_color(fx, pre.key);
      sync_effect_color_picker(fx);
    }
  }
  // Shown under the same condition that adds 34 to the editor's height: 8 of gap and 26 of button.
  if (fx.advanced && fx.target != EffectTarget::All) {
    const float below = chips.back().max.y + 8;
    if (accent_button(ui, p, theme, "efx-follow", {{kMiddleLeft, below}, {620, below + 26}}, "IGUAL A TODOS",
                      ButtonVariant::secondary))
      follow_all(fx);
  }
}

}  // namespace

// ---- [SECTION] The editor ----

namespace {

// The editor; a click on USAR or PUBLICAR goes to action.
float draw_editor(App& app, Gui& gui, ImGuiContext& ui, const Painter& p, const Theme& theme, float y0, double t,
                  std::optional<EffectEditorAction>& action) {
  EffectsBlock& fx = app.effects;

  // Height from the chips' rows.
  std::array<float, kEffectPresets.size()> preset_widths{};
  // The padding is taken off again because effect_preset_layout adds it itself.
  for (std::size_t i = 0; i < kEffectPresets.size(); ++i)
    preset_widths[i] = chip_width(p, kEffectPresets[i].label) - kChipPad;
  // Fixed before the columns are drawn, so a click that changes the mode or the target alters the
  // panels' height from the next frame.
  const float h =
      effect_editor_height(fx.advanced, fx.target != EffectTarget::All, effect_preset_extra_rows(preset_widths));

  // Preview, caption and sliders.
  draw_effect_preview(app, gui, ui, p, theme, y0, h, t);
  paint_galley(p, {236, y0 + 168},
               *p.type().layout(text_job("os efeitos do próprio jogo, com a sua cor", TextWeight::w600, 10.4f,
                                         theme.muted, 0, 204)));
  draw_effect_slider(app, ui, p, theme, y0 + 194, EffectSlider::opacity, "OPACIDADE");
  if (fx.advanced) {
    draw_effect_slider(app, ui, p, theme, y0 + 244, EffectSlider::size, "TAMANHO");
    draw_effect_slider(app, ui, p, theme, y0 + 294, EffectSlider::speed, "VELOCIDADE");
  }

  // Mode, NOVO, targets, parts, presets.
  draw_middle(app, ui, p, theme, y0, preset_widths);

  // Colour panel.
  draw_colour_panel(app, gui, ui, p, theme, y0, h, t);

  // Name, description, USAR and PUBLICAR.
  float a = y0 + h + 14;
  text_field(ui, p, theme, "efx-name", {{page_area::kColumnLeft, a}, {kNameRight, a + kFieldHeight}}, 0, fx.name, 32,
             false, "Nome do efeito");
  text_field(ui, p, theme, "efx-desc", {{kDescLeft, a}, {kDescRight, a + kFieldHeight}}, 0, fx.description, 280, false,
             "Descrição (opcional)");
  // An edit_id of 1 or more means that a published effect is being edited, and the button then
  // offers a new version of it.
  const RowButton acts[] = {{"USAR", ButtonVariant::primary},
                            {fx.edit_id >= 1 ? "PUBLICAR NOVA VERSÃO" : "PUBLICAR", ButtonVariant::secondary}};
  RowChoice act = button_row(ui, p, theme, "efx-acts", page_area::kColumnRight, a, kFieldHeight, acts);
  // The click is just noted here; draw_effect_editor acts on it once the whole editor, with the
  // name and tag fields, has been drawn.
  if (act.clicked) action = act.index == 0 ? EffectEditorAction::use : EffectEditorAction::publish;

  // Tags. Twelve chips do not fit one row beside the heading, so they
  // wrap under each other from x 312 and the footer moves down with them.
  a += 46;
  small_heading(p, theme, {page_area::kColumnLeft, a + 8}, "ETIQUETAS");
  float x = kTagsLeft, row = a;
  for (std::string_view word : kKnownTags) {
    const std::string label = tag_label(word);
    const float cw = small_chip_width(p, label);
    // The first test keeps a chip at the start of a row there even if it is too wide, as in
    // effect_preset_layout.
    if (x > kTagsLeft && x + cw > page_area::kColumnRight) {
      x = kTagsLeft;
      row += kTagRowStep;
    }
    const bool chosen = std::find(fx.tags.begin(), fx.tags.end(), word) != fx.tags.end();
    if (pair_id_button(ui, p, theme, "efx-tag", word, {{x, row}, {x + cw, row + kChipHeight}}, label, !chosen))
      if (auto refusal = toggle_effect_tag(fx, word)) show_toast(app, t, *refusal);
    x += cw + 4;
  }
  // Moves a to the top of the last tag row, so the footer and the returned bottom follow however
  // many rows the tags took.
  a += row - a;

  // Footer.
  paint_text(p, {page_area::kColumnLeft, a + 40}, {Anchor::left, Anchor::top}, kFooter, TextWeight::w600, 11.52f,
             theme.muted, 0);
  return a + 66;
}

}  // namespace

// USAR saves on this thread and shows the result as a toast. PUBLICAR first asks
// effect_publish_refusal and starts a worker just when there is no reason to refuse.
void apply_effect_editor_action(App& app, const EffectsLink& link, double t, EffectEditorAction action) {
  EffectsBlock& fx = app.effects;
  if (action == EffectEditorAction::use) {
    // The game is looked for just when the client's engine is in use, since the answer matters to
    // the message in that case alone.
    const EffectUseContext ctx{engine_storage_dir(), app.play.engine_client, app.play.engine_client && is_game_running()};
    show_toast(app, t, use_effect(fx, ctx));
  } else if (auto refusal = effect_publish_refusal(fx, fx.token.has_value())) {
    show_toast(app, t, *refusal);
  } else {
    // The worker gets its own copy of the name, tags and settings, so the user can go on editing
    // meanwhile. Reading the token is valid here because a missing one was refused above.
    EffectPublish pub{*fx.token, std::string(unicode_trim(fx.name)), std::string(unicode_trim(fx.description)),
                      fx.tags,   snapshot_effect_settings(fx),       fx.edit_id};
    start_worker([link, pub = std::move(pub)] { publish_effect_job(link, pub); });
  }
}

float draw_effect_editor(App& app, Gui& gui, ImGuiContext& ui, const Painter& p, const Theme& theme, float y0,
                         double t) {
  std::optional<EffectEditorAction> action;
  const float bottom = draw_editor(app, gui, ui, p, theme, y0, t, action);
  // Acting after the drawing keeps the settings from changing halfway through a frame because of
  // USAR or PUBLICAR, and the link is built just when there is something to do.
  if (action)
    apply_effect_editor_action(app, {app.effects.shared, gui.repaint_handle(), server_base_url(app.settings)}, t,
                               *action);
  return bottom;
}

}  // namespace tl
