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

constexpr Color kOfficialTint = rgb(0x9FB0C8);
// The column's layout: panels x 758-1038 from y 289, 10 apart; labels and
// hints at x 771; switches and steppers x 875-1025.
constexpr float kLeft = 758, kRight = page_area::kColumnRight, kTextLeft = 771, kTop = 289;
constexpr float kPanelGap = 10;
constexpr float kSwitchLeft = 875, kControlRight = 1025;
constexpr float kClientLabelY = 315, kClientChooserTop = 300, kClientHintTop = 332, kHintLead = 11;
constexpr float kLabelSize = 14.08f, kHintSize = 11.84f;
constexpr const char* kNextStart = " Vale na próxima vez que a engine abrir.";
constexpr const char* kSnapHint = "Dash instantâneo, sem a parada no começo.";
constexpr const char* kPerfHint = "Abre mais rápido e trava menos na partida.";
constexpr const char* kOfficialHint = "Desligado no oficial: mod lá dá ban.";
constexpr std::array<const char*, 5> kResLabels = {"NATIVA", "1440×1080", "1280×960", "1024×768", "PERSONALIZADA"};

bool building(const BuildProgress& b) {
  return std::holds_alternative<BuildProgress::Running>(b.state) || std::holds_alternative<BuildProgress::Paused>(b.state);
}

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
  auto g = p.type().layout(text_job(text, TextWeight::w800, kLabelSize, color, 0, wrap, 19.0f));
  paint_galley(p, {kTextLeft, cy - g->size.y / 2}, *g);
}

void paint_hint(const Painter& p, ImVec2 at, std::string_view text, Color color, float size = kHintSize) {
  auto g = p.type().layout(text_job(text, TextWeight::w600, size, color, 0, 254, 15.98f));
  paint_galley(p, at, *g);
}

}  // namespace

ModalMessage engine_not_supported_message() {
  return {"Engine nova",
          "Essa versão do jogo ainda não tem suporte na engine; use o cliente **Normal** por enquanto. Quando sair o "
          "suporte, é só escolher **ENGINE** de novo."};
}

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
    out.build_engine = !std::holds_alternative<BuildProgress::Ready>(build.state) && !build.is_running();
  }
  return out;
}

SettingChange resolution_step(const Settings& settings, int step) {
  const int choice = ((engine_res_choice(settings) + step) % 5 + 5) % 5;
  if (choice == 0)
    return {"engine_res", "native",
            std::string("Resolução nativa: o jogo do tamanho da janela ou do monitor.") + kNextStart};
  if (choice == 4)
    return {"engine_res", "custom",
            fmt::format("Resolução personalizada: {}. Digita a largura e a altura embaixo.{}",
                        engine_res_label(engine_res_custom_setting(settings)), kNextStart)};
  const auto [w, h] = kResolutionPresets[choice - 1];
  return {"engine_res", fmt::format("{}x{}", w, h),
          fmt::format("Resolução {}: o jogo em 4:3 enchendo a tela toda, sem bordas.{}",
                      engine_res_label({w, h, true}), kNextStart)};
}

SettingChange renderer_switch(bool dx11) {
  if (dx11)
    return {"engine_renderer", "vulkan",
            std::string("Renderizador: Vulkan (pelo DXVK, baixado na primeira vez). Se o Vulkan falhar, abre com "
                        "DirectX 11.") +
                kNextStart};
  return {"engine_renderer", "dx11", fmt::format("Renderizador: {}.{}", "DirectX 11", kNextStart)};
}

SettingChange fit_switch(bool stretch) {
  if (stretch)
    return {"engine_res_stretch", "0",
            std::string("Manter proporção: a imagem não estica; sobram bordas pretas.") + kNextStart};
  return {"engine_res_stretch", "1", std::string("Esticar: a imagem enche a tela toda, sem bordas.") + kNextStart};
}

std::string keep_digits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

bool res_field_ok(std::string_view text, bool width) {
  auto n = digits_number(text);
  if (!n) return false;
  return width ? *n >= 320 && *n <= 7680 : *n >= 240 && *n <= 4320;
}

CustomCommit commit_custom_resolution(std::string_view width, std::string_view height, const EngineResolution& stored) {
  CustomCommit out;
  auto size = parse_resolution(fmt::format("{}x{}", width, height));
  if (!size) {
    out.reset_fields = true;
    out.toast = "Resolução: use de 320×240 até 7680×4320.";
    return out;
  }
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
  auto hint = p.type().layout(text_job(hints.client, TextWeight::w600, kHintSize, hint_color, 0, 254, 15.98f));
  const float bottom = kClientHintTop + kHintLead + hint->size.y;
  paint_panel(p, theme, {{kLeft, kTop}, {kRight, bottom}});
  paint_text(p, {kTextLeft, kClientLabelY}, {Anchor::left, Anchor::vcenter}, "Cliente", TextWeight::w800, kLabelSize,
             kTextColor, 0);
  const std::string_view labels[] = {"NORMAL", "ENGINE"};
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
    const std::string* hint;
  };
  const Row rows[] = {{"Snap dash", "sw-snap", pa::Flag::snap, app.play.snap, &hints.snap},
                      {"Patches de\ndesempenho", "sw-perf", pa::Flag::perf, app.play.perf, &hints.perf}};
  for (const Row& r : rows) {
    const bool two_lines = std::string_view(r.label).find('\n') != std::string_view::npos;
    const float height = two_lines ? 78 : 70, offset = two_lines ? 15 : 11;
    paint_panel(p, theme, {{kLeft, y}, {kRight, y + height}});
    paint_label(p, y + offset + 15, r.label, kTextColor, 200);
    const bool on = !app.play.official && r.on;
    if (toggle_switch(ui, p, theme, r.key, {{kSwitchLeft, y + offset}, {kControlRight, y + offset + 30}}, on,
                      !app.play.official && enabled) &&
        enabled)
      out.push_back(pa::Flip{r.flag});
    paint_hint(p, {kTextLeft, y + height - 27}, *r.hint, hint_color);
    y += height + kPanelGap;
  }
}

// The typed size: two narrow fields (the kit pads 12 on the left; these want 6) and the fit stepper.
void draw_custom_size(App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, bool enabled, float y,
                      PlayActions& out) {
  const EngineResolution custom = engine_res_custom_setting(app.settings);
  std::string* texts[] = {&app.res_width_text, &app.res_height_text};
  const Rect fields[] = {{{771, y + 76}, {827, y + 106}}, {{837, y + 76}, {893, y + 106}}};
  bool left_field = false;
  for (int i = 0; i < 2; ++i) {
    const std::string id = fmt::format("res-in-{}", i);
    std::string& text = *texts[i];
    TextFieldResponse r = text_field(ui, enabled ? p : p.with_clip({}), theme, id, fields[i], -6, text, 4, false,
                                     "", TextFilter::digits);
    if (r.changed) text = keep_digits(text);
    const Color outline = !res_field_ok(text, i == 0) ? kDanger : (r.has_focus ? theme.accent_live : theme.line);
    if (!enabled) paint_rect(p, fields[i], theme.panel_dark);
    if (!enabled)
      paint_text(p, {fields[i].min.x + 6, fields[i].center().y}, {Anchor::left, Anchor::vcenter}, text,
                 TextWeight::mono, 13.6f, kTextColor, 0);
    paint_rect_inner_outline(p, fields[i], 2, outline);
    left_field = left_field || r.lost_focus;
  }
  paint_text(p, {830, y + 91}, {Anchor::hcenter, Anchor::vcenter}, "×", TextWeight::w800, kLabelSize, theme.muted, 0);
  if (left_field) out.push_back(pa::CommitCustom{});
  if (stepper(ui, p, theme, "cyc-res-fit", {{901, y + 76}, {kControlRight, y + 106}},
              custom.stretch ? "ESTICAR" : "PROPORÇÃO", enabled) != 0)
    out.push_back(pa::Step{pa::Stepper::fit, 1});
}

// ENGINE: renderer and resolution, then snap dash with its easy form.
void draw_engine_controls(App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, Color hint_color,
                          bool enabled, float y, PlayActions& out) {
  const bool dx11 = get_setting(app.settings, "engine_renderer") != std::optional<std::string>("vulkan");
  const int choice = engine_res_choice(app.settings);
  const float height = choice == 4 ? 114 : 102;
  paint_panel(p, theme, {{kLeft, y}, {kRight, y + height}});
  paint_label(p, y + 23, "Renderizador", kTextColor, 104);
  paint_label(p, y + 57, "Resolução", kTextColor, 104);
  if (stepper(ui, p, theme, "cyc-renderer", {{kSwitchLeft, y + 8}, {kControlRight, y + 38}},
              dx11 ? "DIRECTX 11" : "VULKAN", enabled) != 0)
    out.push_back(pa::Step{pa::Stepper::renderer, 1});
  if (int step = stepper(ui, p, theme, "cyc-res", {{kSwitchLeft, y + 42}, {kControlRight, y + 72}},
                         kResLabels[std::size_t(choice)], enabled);
      step != 0)
    out.push_back(pa::Step{pa::Stepper::resolution, step});
  if (choice == 4)
    draw_custom_size(app, ui, p, theme, enabled, y, out);
  else
    paint_hint(p, {kTextLeft, y + 79},
               choice == 0 ? "Nativa: do tamanho da janela ou do monitor." : "Esticada: o jogo em 4:3 enchendo a tela.",
               hint_color);

  const float y2 = y + height + 8;
  paint_panel(p, theme, {{kLeft, y2}, {kRight, y2 + 84}});
  paint_label(p, y2 + 23, "Snap dash", kTextColor, 100);
  if (toggle_switch(ui, p, theme, "sw-snap", {{kSwitchLeft, y2 + 8}, {kControlRight, y2 + 38}}, app.play.snap, enabled) &&
      enabled)
    out.push_back(pa::Flip{pa::Flag::snap, true});
  paint_label(p, y2 + 54, "Fácil", app.play.snap ? kTextColor : theme.muted, 100);
  // One row of its own height: the hints' taller rows would reach the panel's outline.
  paint_text(p, {kTextLeft, y2 + 70}, {}, "só engine", TextWeight::w600, 10.5f, hint_color, 0);
  const bool easy_enabled = app.play.snap && enabled;
  if (toggle_switch(ui, p, theme, "sw-snap-easy", {{kSwitchLeft, y2 + 46}, {kControlRight, y2 + 76}},
                    app.play.snap && app.play.snap_easy, easy_enabled) &&
      easy_enabled)
    out.push_back(pa::Flip{pa::Flag::snap_easy, true});
}

}  // namespace

void draw_play_options(App& app, ImGuiContext& ui, Gui& gui, const Painter& painter, const Theme& theme, float official_t,
                       double now, PlayActions& out) {
  const WorkSnapshot& s = app.snapshot;
  const bool enabled = !launch_under_way(s.launch);
  const Color hint_color = mix_rgba(theme.muted, kOfficialTint, official_t);
  const Painter p = painter.with_opacity(std::clamp(1 - 0.45f * official_t, 0.0f, 1.0f));
  const PlayHints hints = play_hints(app.play.official, app.play.engine_client, s.engine_info.has_value(), s.build_progress);

  const float y = draw_client_panel(app, ui, p, theme, hints, hint_color, enabled, out) + kPanelGap;
  if (!(app.play.engine_client && !app.play.official))
    draw_normal_controls(app, ui, p, theme, hints, hint_color, enabled, y, out);
  else
    draw_engine_controls(app, ui, p, theme, hint_color, enabled, y, out);

  // The play button, not dimmed.
  draw_play_button(app, ui, gui, painter, theme, now, out);
}

}  // namespace tl
