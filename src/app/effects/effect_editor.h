#pragma once
// The EDITOR tab of the effects page: colour scheme, opacity, size and speed
// for every move or (AVANÇADO) per move, the effect's parts, the live
// preview, then USAR (the effect file for the engine) or PUBLICAR. The rules
// are pure functions over the App's effects block, tested by tables; the
// draw function lays them out and turns clicks into them. Window thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/page_blocks.h"
#include "comunidade/community.h"
#include "efeitos/effect_settings.h"
#include "gfx/geometry.h"
#include "gfx/theme.h"

struct ImGuiContext;

namespace tl {

struct App;
class Gui;
class Painter;

struct EffectPreset {
  const char* key;  // a scheme text
  const char* label;
};
inline constexpr std::array<EffectPreset, 13> kEffectPresets = {{{"default", "PADRÃO DO JOGO"},
                                                                 {"legend", "COR DA MINHA LEGEND"},
                                                                 {"rainbow", "ARCO-ÍRIS"},
                                                                 {"#000000", "PRETO"},
                                                                 {"#ffffff", "BRANCO"},
                                                                 {"#ff2a2a", "VERMELHO"},
                                                                 {"#ff8a1e", "LARANJA"},
                                                                 {"#ffe12e", "AMARELO"},
                                                                 {"#7cff3a", "VERDE"},
                                                                 {"#30e0ff", "CIANO"},
                                                                 {"#3a6bff", "AZUL"},
                                                                 {"#a24bff", "ROXO"},
                                                                 {"#ff5fc8", "ROSA"}}};


inline constexpr const char* kDefaultEffectName = "Meu efeito";
inline constexpr const char* kTooManyTags = "No máximo 4 etiquetas.";
inline constexpr const char* kEffectNameTooShort = "Dê um nome para o efeito (2 a 32 letras).";
inline constexpr const char* kEffectIsDefault = "Escolha pelo menos uma cor ou opacidade diferente do padrão.";

// ---- Rules (pure) ----

// What USAR and PUBLICAR use: the whole settings in AVANÇADO; in SIMPLES the
// defaults with only `all` and `alpha` taken over.
EffectSettings snapshot_effect_settings(const EffectsBlock& fx);
// `all` for TODOS, else the selected move's colour.
void set_target_color(EffectsBlock& fx, std::string text);
// The selected target's colour into the picker and the hex field.
void sync_effect_color_picker(EffectsBlock& fx);
// The mode chooser: SIMPLES drops everything but `all` and `alpha`; both go to TODOS.
void set_editor_mode(EffectsBlock& fx, bool advanced);
// NOVO: the defaults in SIMPLES, "Meu efeito", no tags, a new effect.
void reset_effect_editor(EffectsBlock& fx);
// IGUAL A TODOS: the selected move loses its own colour and numbers.
void follow_all(EffectsBlock& fx);

enum class EffectSlider : std::uint8_t { opacity = 0, size = 1, speed = 2 };
// The value a slider shows: the selected move's own, else the global one.
std::uint32_t effect_slider_value(const EffectsBlock& fx, EffectSlider which);
// "{}%" with " (DO JOGO)" at 100, " (SÓLIDO)" for an opacity of 400, and
// " · TODOS" when the selected move has no value of its own.
std::string effect_slider_text(const EffectsBlock& fx, EffectSlider which);
// An arrow step (−1 or +1) of 25 within the range, stored as the move's own
// value when a move is selected, else as the global one.
void step_effect_slider(EffectsBlock& fx, EffectSlider which, int step);

// The row caption of a target: "LEGEND", "ARCO-ÍRIS", "PADRÃO" or the colour
// in upper case, with " (todos)" for a move that has no colour of its own.
std::string effect_target_caption(const EffectSettings& s, EffectTarget target);

// The preset chips from x 470: rectangles of width label + 16, gap 6, a new
// row 30 lower when a chip would pass x 742.
std::vector<Rect> effect_preset_layout(float top, std::span<const float> label_widths);
// Extra rows the chips need beyond the first.
int effect_preset_extra_rows(std::span<const float> label_widths);
// The editor's panel height.
float effect_editor_height(bool advanced, bool move_selected, int extra_rows);

// The hex field after an edit (upper-cased in place): a colour sets the
// target, anything else marks the field invalid.
void edit_effect_hex(EffectsBlock& fx);
// A click on a tag chip: removes a chosen tag, adds another; the toast text when refused.
std::optional<std::string> toggle_effect_tag(EffectsBlock& fx, std::string_view word);
// PUBLICAR's checks in order; the toast text of the first that fails.
std::optional<std::string> effect_publish_refusal(const EffectsBlock& fx, bool has_token);

// USAR: recent colours, then the effect file; the toast text either way.
struct EffectUseContext {
  std::filesystem::path storage;  // the engine storage folder
  bool client_engine = false;
  bool game_running = false;
};
std::string use_effect(const EffectsBlock& fx, const EffectUseContext& ctx);

// ---- Drawing ----

// One colour swatch: the frame colour, and 2 px inside it the scheme's look.
void draw_color_swatch(const Painter& p, const Rect& r, std::string_view scheme, Color frame);

// The editor's two action buttons.
enum class EffectEditorAction { use, publish };
// USAR writes the effect for the engine (toasting the outcome); PUBLICAR
// starts the publish job, or toasts why it cannot.
void apply_effect_editor_action(App& app, const EffectsLink& link, double t, EffectEditorAction action);

// The editor from top y0 (already scrolled), then the action clicked in it;
// returns its bottom y.
float draw_effect_editor(App& app, Gui& gui, ImGuiContext& ui, const Painter& p, const Theme& theme, float y0,
                         double t);

}  // namespace tl
