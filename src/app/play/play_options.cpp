/*
 * Draws the options column of the play page and holds the rules behind its controls.
 * draw_play_options stacks the panels from the top: the client panel returns its bottom, and the
 * NORMAL or ENGINE controls start below it, followed by the play button. Controls append a
 * PlayAction instead of saving a setting; the typed size's two texts in App are what the drawing
 * edits directly. The functions without drawing take the current state and return the change,
 * toast or modal, which the action code then applies.
 */
#include "app/play/play_options.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "app/app.h"
#include "app/gui.h"
#include "app/frame/page_area.h"
#include "app/play/play_actions.h"
#include "app/play/play_button.h"
#include "core/numbers.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"

namespace tl {

namespace {

// The hints fade from the theme's muted colour to this one as the official mode's transition runs.
constexpr Color kOfficialTint = rgb(0x9FB0C8);
// The column's layout: panels x 758-1038 from y 289, 10 apart; labels and
// hints at x 771; switches and steppers x 875-1025, 30 high.
constexpr float kLeft = 758, kRight = page_area::kColumnRight, kTextLeft = 771, kTop = 289;
constexpr float kPanelGap = 10;
constexpr float kSwitchLeft = 875, kControlRight = 1025, kControlHeight = 30;
constexpr float kClientLabelY = 315, kClientChooserTop = 300, kClientHintTop = 332, kHintLead = 11;
constexpr float kLabelSize = 14.08f, kLabelLine = 19, kHintSize = 11.84f, kHintWrap = 254, kHintLine = 15.98f;

// A control's band inside its panel, y from the panel's top.
struct Band {
  float top;
  constexpr float bottom() const { return top + kControlHeight; }
  constexpr float mid() const { return top + kControlHeight / 2; }
};

// NORMAL: one panel per switch, taller for a label on two lines; the hint's
// top sits 27 above the panel's bottom.
struct SwitchRowLayout {
  float height;
  Band control;
};
// In the one-line row the control spans 11 to 41 and the hint starts at 70 - 27 = 43. In the
// two-line row the label is 2 × 19 = 38 high around y 30, so it ends at 49, just above the hint at
// 51.
constexpr SwitchRowLayout kOneLineRow{70, {11}}, kTwoLineRow{78, {15}};
constexpr float kRowLabelWrap = 200, kRowHintAbove = 27;

// ENGINE: the renderer and resolution panel, then 8 below it the snap dash one.
struct EngineLayout {
  // The height must hold the last band: the typed size's row ends at 76 + 30 = 106, which leaves 8
  // below it in 114. The snap dash panel keeps the same margin, 46 + 30 + 8 = 84.
  float height = 102, custom_height = 114;  // taller with the typed size's row
  Band renderer{8}, resolution{42};
  float label_wrap = 104, hint_y = 79;
  float snap_gap = 8, snap_height = 84;
  Band snap{8}, easy{46};
  float easy_label_y = 54, only_engine_y = 70, only_engine_size = 10.5f, snap_wrap = 100;
};
constexpr EngineLayout kEngine;

// The typed size's row in the resolution panel: width × height, then the fit stepper.
struct CustomSizeLayout {
  Band row{76};
  float width_left = kTextLeft, width_right = 827, height_left = 837, height_right = 893;
  float times_x = 830, fit_left = 901;
  float pad = 6;  // the text from a field's left: the kit pads 12, these narrow fields want 6
  float text_size = 13.6f, border = 2;
  // Four digits are enough for the largest size accepted, 7680×4320.
  std::size_t max_digits = 4;
};
constexpr CustomSizeLayout kCustom;

// The resolution stepper's choices: the native size first, the typed one last.
constexpr std::array<const char*, 5> kResLabels = {"NATIVA", "1440×1080", "1280×960", "1024×768", "PERSONALIZADA"};
// Choices 1 to 3 are the presets and must stay in the order of kResolutionPresets, since
// resolution_step indexes that table with choice - 1.
constexpr int kNativeChoice = 0, kCustomChoice = int(kResLabels.size()) - 1;

constexpr const char* kNextStart = " Vale na próxima vez que a engine abrir.";
constexpr const char* kSnapHint = "Dash instantâneo, sem a parada no começo.";
constexpr const char* kPerfHint = "Abre mais rápido e trava menos na partida.";
constexpr const char* kOfficialHint = "Desligado no oficial: mod lá dá ban.";

// A paused build counts too: the player is still on the Normal client until it finishes.
bool building(const BuildProgress& b) {
  return std::holds_alternative<BuildProgress::Running>(b.state) || std::holds_alternative<BuildProgress::Paused>(b.state);
}

// Gives nothing for an empty text, a sign, a space or any other non-digit. The limit of 9
// characters keeps the sum far from overflowing; leading zeros are accepted, so "0320" is 320.
std::optional<std::uint64_t> digits_number(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + std::uint64_t(c - '0');
  }
  return n;
}

void paint_panel(const Painter& p, const Theme& theme, const Rect& r) {
  paint_rect(p, r, theme.panel_dark);
  paint_rect_inner_outline(p, r, 1, theme.line);
}

// A label laid out in w800 14.08, its vertical centre at cy.
void paint_label(const Painter& p, float cy, std::string_view text, Color color, float wrap) {
  // The height is known only after the layout, so the text is measured first and then raised by
  // half of it; this centres labels of one and two lines alike.
  auto g = p.type().layout(text_job(text, TextWeight::w800, kLabelSize, color, 0, wrap, kLabelLine));
  paint_galley(p, {kTextLeft, cy - g->size.y / 2}, *g);
}

void paint_hint(const Painter& p, ImVec2 at, std::string_view text, Color color, float size = kHintSize) {
  auto g = p.type().layout(text_job(text, TextWeight::w600, size, color, 0, kHintWrap, kHintLine));
  paint_galley(p, at, *g);
}

}  // namespace

// Shared by client_pick and settle_play_page, so the player reads the same text whether ENGINE was
// just clicked or was already the saved client.
ModalMessage engine_not_supported_message() {
  return {"Engine nova",
          "Essa versão do jogo ainda não tem suporte na engine; use o cliente **Normal** por enquanto. Quando sair o "
          "suporte, é só escolher **ENGINE** de novo."};
}

// The order of the tests matters. The official mode overrides the client; then comes ENGINE with
// its engine known, then ENGINE still without one, where the text depends on whether a build is
// under way, and last the NORMAL client.
PlayHints play_hints(bool official, bool engine_client, bool engine_known, const BuildProgress& build) {
  if (official) return {"No oficial é sempre o jogo original.", kOfficialHint, kOfficialHint};
  if (engine_client && engine_known)
    return {"Engine nova: abre ~3x mais rápido e trava menos. Precisa da Steam aberta.", kSnapHint,
            "Na engine nova já vem do jeito dela."};
  if (engine_client)
    return {building(build) ? "Jogando no Normal enquanto a engine fica pronta. O menu SERVIDOR vem com a engine."
                            : "O jogo de sempre, com os nossos patches.",
            kSnapHint, kPerfHint};
  return {"Cliente NORMAL: os flags -h/-p foram descontinuados no jogo oficial. Para jogar no Tamberlune, use ENGINE.",
          kSnapHint, kPerfHint};
}

// Picking the client already in use leaves the result empty, except that ENGINE still explains
// itself when it is not supported or unavailable. Those two states never switch the client, so the
// saved choice stays as it was.
ClientPick client_pick(bool engine_picked, bool engine_client, const BuildProgress& build) {
  ClientPick out;
  if (!engine_picked) {
    if (engine_client) out.engine_client = false;
    return out;
  }
  if (std::holds_alternative<BuildProgress::NotSupported>(build.state)) {
    out.modal = engine_not_supported_message();
  } else if (std::holds_alternative<BuildProgress::Unavailable>(build.state)) {
    out.toast = "Engine nova: chega numa próxima atualização.";
  } else if (!engine_client) {
    out.engine_client = true;
    // A build is asked for only on the switch to ENGINE, and not when one is ready or running, so
    // a second build is not started over the first.
    out.build_engine = !std::holds_alternative<BuildProgress::Ready>(build.state) && !build.is_running();
  }
  return out;
}

SettingChange resolution_step(const Settings& settings, int step) {
  constexpr int n = int(kResLabels.size());
  // The remainder of a negative number is negative in C++, hence the added n. From NATIVA, step -1
  // gives -1 % 5 = -1, then 4, PERSONALIZADA; from 4, step +1 gives 5 % 5 = 0, back to NATIVA.
  const int choice = ((engine_res_choice(settings) + step) % n + n) % n;
  if (choice == kNativeChoice)
    return {"engine_res", "native",
            std::string("Resolução nativa: o jogo do tamanho da janela ou do monitor.") + kNextStart};
  if (choice == kCustomChoice)
    return {"engine_res", "custom",
            fmt::format("Resolução personalizada: {}. Digita a largura e a altura embaixo.{}",
                        engine_res_label(engine_res_custom_setting(settings)), kNextStart)};
  // Choice 0 is the native size and has no preset, so choice 1 takes entry 0.
  const auto [w, h] = kResolutionPresets[choice - 1];
  // The saved value uses a plain letter x, while the label made for the toast is display text; the
  // two must not be swapped.
  return {"engine_res", fmt::format("{}x{}", w, h),
          fmt::format("Resolução {}: o jogo em 4:3 enchendo a tela toda, sem bordas.{}",
                      engine_res_label({w, h, true}), kNextStart)};
}

// The argument is the renderer in use now, and the result is the change to the other one: true
// returns "vulkan".
SettingChange renderer_switch(bool dx11) {
  if (dx11)
    return {"engine_renderer", "vulkan",
            std::string("Renderizador: Vulkan (pelo DXVK, baixado na primeira vez). Se o Vulkan falhar, abre com "
                        "DirectX 11.") +
                kNextStart};
  return {"engine_renderer", "dx11", fmt::format("Renderizador: {}.{}", "DirectX 11", kNextStart)};
}

// Takes the current state as well: an image stretched now returns "0", which keeps the proportion.
SettingChange fit_switch(bool stretch) {
  if (stretch)
    return {"engine_res_stretch", "0",
            std::string("Manter proporção: a imagem não estica; sobram bordas pretas.") + kNextStart};
  return {"engine_res_stretch", "1", std::string("Esticar: a imagem enche a tela toda, sem bordas.") + kNextStart};
}

// Works byte by byte, which is enough for UTF-8 text because the bytes of a multi-byte character
// never fall between '0' and '9'. "12a80" becomes "1280".
std::string keep_digits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// Judges one field by itself while it is being typed and only decides the outline's colour. On the
// way to 1280 the width passes through 128, which is below 320 and shows as wrong until the last
// digit; the size itself is checked in commit_custom_resolution.
bool res_field_ok(std::string_view text, bool width) {
  auto n = digits_number(text);
  if (!n) return false;
  return width ? *n >= 320 && *n <= 7680 : *n >= 240 && *n <= 4320;
}

// Both fields are judged together as one "WxH" text. With 1280x720 stored, typing 1600 and 900
// returns write "1600x900" and a toast; a text that does not parse writes nothing and asks for the
// fields to be reset.
CustomCommit commit_custom_resolution(std::string_view width, std::string_view height, const EngineResolution& stored) {
  CustomCommit out;
  auto size = parse_resolution(fmt::format("{}x{}", width, height));
  if (!size) {
    out.reset_fields = true;
    out.toast = "Resolução: use de 320×240 até 7680×4320.";
    return out;
  }
  // Leaving a field without changing the size is silent: no save and no toast.
  if (size->first == stored.width && size->second == stored.height) return out;
  out.write = fmt::format("{}x{}", size->first, size->second);
  out.toast = fmt::format("Resolução: {}. Vale na próxima vez que a engine abrir.",
                          engine_res_label({size->first, size->second, stored.stretch}));
  return out;
}

namespace {

namespace pa = play_action;

// The client panel and its chooser; returns the panel's bottom.
float draw_client_panel(const App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, const PlayHints& hints,
                        Color hint_color, bool enabled, PlayActions& out) {
  // The hint is laid out before anything is painted because its wrapped height sets the panel's,
  // and the panel has to be painted under its contents.
  auto hint = p.type().layout(text_job(hints.client, TextWeight::w600, kHintSize, hint_color, 0, kHintWrap, kHintLine));
  // With a hint of two lines of 15.98 the bottom is 332 + 11 + 31.96 = 374.96, and the next panel
  // starts 10 lower.
  const float bottom = kClientHintTop + kHintLead + hint->size.y;
  paint_panel(p, theme, {{kLeft, kTop}, {kRight, bottom}});
  paint_text(p, {kTextLeft, kClientLabelY}, {Anchor::left, Anchor::vcenter}, "Cliente", TextWeight::w800, kLabelSize,
             kTextColor, 0);
  const std::string_view labels[] = {"NORMAL", "ENGINE"};
  // The official mode shows NORMAL whatever the client is; engine_client itself is kept and shows
  // again when the player returns to the mods.
  const std::size_t selected = !app.play.official && app.play.engine_client ? 1 : 0;
  SegmentedChoice c = segmented_chooser(ui, p, theme, "client", kControlRight, kClientChooserTop, labels, selected,
                                        !app.play.official && enabled, true);
  paint_galley(p, {kTextLeft, kClientHintTop}, *hint);
  if (c.clicked && !app.play.official && enabled) out.push_back(pa::PickClient{c.index == 1});
  return bottom;
}

// NORMAL: snap dash and the performance patches, each in its panel.
void draw_normal_controls(const App& app, ImGuiContext& ui, const Painter& p, const Theme& theme,
                          const PlayHints& hints, Color hint_color, bool enabled, float y, PlayActions& out) {
  struct Row {
    const char* label;
    const char* key;
    pa::Flag flag;
    bool on;
    // Points into the caller's PlayHints, which outlives the rows.
    const std::string* hint;
  };
  const Row rows[] = {{"Snap dash", "sw-snap", pa::Flag::snap, app.play.snap, &hints.snap},
                      {"Patches de\ndesempenho", "sw-perf", pa::Flag::perf, app.play.perf, &hints.perf}};
  for (const Row& r : rows) {
    // The line break in the label picks the taller row, so a new label on two lines needs its '\n'
    // written out.
    const bool two_lines = std::string_view(r.label).find('\n') != std::string_view::npos;
    const SwitchRowLayout& row = two_lines ? kTwoLineRow : kOneLineRow;
    const float offset = row.control.top;
    paint_panel(p, theme, {{kLeft, y}, {kRight, y + row.height}});
    paint_label(p, y + offset + kControlHeight / 2, r.label, kTextColor, kRowLabelWrap);
    // In the official mode both switches show off without touching the stored flags, which
    // reappear on leaving it.
    const bool on = !app.play.official && r.on;
    const Rect control{{kSwitchLeft, y + offset}, {kControlRight, y + offset + kControlHeight}};
    if (toggle_switch(ui, p, theme, r.key, control, on, !app.play.official && enabled) && enabled)
      out.push_back(pa::Flip{r.flag});
    paint_hint(p, {kTextLeft, y + row.height - kRowHintAbove}, *r.hint, hint_color);
    y += row.height + kPanelGap;
  }
}

// The typed size: two narrow fields and the fit stepper.
void draw_custom_size(App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, bool enabled, float y,
                      PlayActions& out) {
  const EngineResolution custom = engine_res_custom_setting(app.settings);
  // The fields edit App's own strings, so a half-typed number survives from frame to frame until
  // it is committed.
  std::string* texts[] = {&app.res_width_text, &app.res_height_text};
  const float top = y + kCustom.row.top, bottom = y + kCustom.row.bottom();
  const Rect fields[] = {{{kCustom.width_left, top}, {kCustom.width_right, bottom}},
                         {{kCustom.height_left, top}, {kCustom.height_right, bottom}}};
  bool left_field = false;
  for (int i = 0; i < 2; ++i) {
    const std::string id = fmt::format("res-in-{}", i);
    std::string& text = *texts[i];
    // While disabled the field is painted into an empty clip and so stays invisible; the panel
    // colour and a plain text drawn below stand in for it. The negative pad moves the text 6 left,
    // from the kit's 12 to the 6 wanted here.
    TextFieldResponse r = text_field(ui, enabled ? p : p.with_clip({}), theme, id, fields[i], -kCustom.pad, text,
                                     kCustom.max_digits, false, "", TextFilter::digits);
    if (r.changed) text = keep_digits(text);
    // A size out of range wins over the focus colour, so the warning shows while the player types.
    const Color outline = !res_field_ok(text, i == 0) ? kDanger : (r.has_focus ? theme.accent_live : theme.line);
    if (!enabled) paint_rect(p, fields[i], theme.panel_dark);
    if (!enabled)
      paint_text(p, {fields[i].min.x + kCustom.pad, fields[i].center().y}, {Anchor::left, Anchor::vcenter}, text,
                 TextWeight::mono, kCustom.text_size, kTextColor, 0);
    paint_rect_inner_outline(p, fields[i], kCustom.border, outline);
    left_field = left_field || r.lost_focus;
  }
  paint_text(p, {kCustom.times_x, y + kCustom.row.mid()}, {Anchor::hcenter, Anchor::vcenter}, "×", TextWeight::w800,
             kLabelSize, theme.muted, 0);
  // Added after both fields have run, so one commit covers both texts with their digits already
  // filtered. Moving from the width to the height also leaves a field and commits.
  if (left_field) out.push_back(pa::CommitCustom{});
  // There are only two fits, so either arrow means the other one and the step's sign is dropped.
  if (stepper(ui, p, theme, "cyc-res-fit", {{kCustom.fit_left, top}, {kControlRight, bottom}},
              custom.stretch ? "ESTICAR" : "PROPORÇÃO", enabled) != 0)
    out.push_back(pa::Step{pa::Stepper::fit, 1});
}

// ENGINE: renderer and resolution, then snap dash with its easy form.
void draw_engine_controls(App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, Color hint_color,
                          bool enabled, float y, PlayActions& out) {
  // The same test as the action code's, with a missing setting read as DirectX 11; if the two
  // differed, a click could save the renderer already shown.
  const bool dx11 = get_setting(app.settings, "engine_renderer") != std::optional<std::string>("vulkan");
  const int choice = engine_res_choice(app.settings);
  const EngineLayout& e = kEngine;
  const float height = choice == kCustomChoice ? e.custom_height : e.height;
  paint_panel(p, theme, {{kLeft, y}, {kRight, y + height}});
  paint_label(p, y + e.renderer.mid(), "Renderizador", kTextColor, e.label_wrap);
  paint_label(p, y + e.resolution.mid(), "Resolução", kTextColor, e.label_wrap);
  const Rect renderer{{kSwitchLeft, y + e.renderer.top}, {kControlRight, y + e.renderer.bottom()}};
  if (stepper(ui, p, theme, "cyc-renderer", renderer, dx11 ? "DIRECTX 11" : "VULKAN", enabled) != 0)
    out.push_back(pa::Step{pa::Stepper::renderer, 1});
  // Here the direction counts, so the stepper's own value is passed on.
  if (int step = stepper(ui, p, theme, "cyc-res",
                         {{kSwitchLeft, y + e.resolution.top}, {kControlRight, y + e.resolution.bottom()}},
                         kResLabels[std::size_t(choice)], enabled);
      step != 0)
    out.push_back(pa::Step{pa::Stepper::resolution, step});
  if (choice == kCustomChoice)
    draw_custom_size(app, ui, p, theme, enabled, y, out);
  else
    paint_hint(p, {kTextLeft, y + e.hint_y},
               choice == kNativeChoice ? "Nativa: do tamanho da janela ou do monitor."
                                       : "Esticada: o jogo em 4:3 enchendo a tela.",
               hint_color);

  // The snap dash panel moves with the one above: it starts at y + 110 normally and at y + 122
  // with the typed size's row.
  const float y2 = y + height + e.snap_gap;
  paint_panel(p, theme, {{kLeft, y2}, {kRight, y2 + e.snap_height}});
  paint_label(p, y2 + e.snap.mid(), "Snap dash", kTextColor, e.snap_wrap);
  // Uses the same id as the NORMAL column's switch, which works because only one of the two
  // columns is drawn in a frame.
  if (toggle_switch(ui, p, theme, "sw-snap", {{kSwitchLeft, y2 + e.snap.top}, {kControlRight, y2 + e.snap.bottom()}},
                    app.play.snap, enabled) &&
      enabled)
    out.push_back(pa::Flip{pa::Flag::snap, true});
  paint_label(p, y2 + e.easy_label_y, "Fácil", app.play.snap ? kTextColor : theme.muted, e.snap_wrap);
  // One row of its own height: the hints' taller rows would reach the panel's outline.
  paint_text(p, {kTextLeft, y2 + e.only_engine_y}, {}, "só engine", TextWeight::w600, e.only_engine_size, hint_color,
             0);
  // The easy form depends on snap dash: with snap off it shows off and cannot be clicked, but its
  // own flag is kept and returns when snap is switched on again.
  const bool easy_enabled = app.play.snap && enabled;
  if (toggle_switch(ui, p, theme, "sw-snap-easy",
                    {{kSwitchLeft, y2 + e.easy.top}, {kControlRight, y2 + e.easy.bottom()}},
                    app.play.snap && app.play.snap_easy, easy_enabled) &&
      easy_enabled)
    out.push_back(pa::Flip{pa::Flag::snap_easy, true});
}

}  // namespace

void draw_play_options(App& app, ImGuiContext& ui, Gui& gui, const Painter& painter, const Theme& theme, float official_t,
                       double now, PlayActions& out) {
  const WorkSnapshot& s = app.snapshot;
  // From the start of a launch until its record ends the controls are drawn but locked, so no
  // setting changes from here in the meantime.
  const bool enabled = !launch_under_way(s.launch);
  const Color hint_color = mix_rgba(theme.muted, kOfficialTint, official_t);
  // At official_t 1 the column is drawn at 1 - 0.45 = 0.55 opacity. This is a separate painter, so
  // the original stays at full strength for the play button.
  const Painter p = painter.with_opacity(std::clamp(1 - 0.45f * official_t, 0.0f, 1.0f));
  const PlayHints hints = play_hints(app.play.official, app.play.engine_client, s.engine_info.has_value(), s.build_progress);

  const float y = draw_client_panel(app, ui, p, theme, hints, hint_color, enabled, out) + kPanelGap;
  // The official mode gets the NORMAL controls even when ENGINE is the saved client.
  if (!(app.play.engine_client && !app.play.official))
    draw_normal_controls(app, ui, p, theme, hints, hint_color, enabled, y, out);
  else
    draw_engine_controls(app, ui, p, theme, hint_color, enabled, y, out);

  // The play button, not dimmed.
  draw_play_button(app, ui, gui, painter, theme, now, out);
}

}  // namespace tl
