#include "app/play/play_page.h"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "app/app.h"
#include "app/gui.h"
#include "app/play/play_actions.h"
#include "app/play/play_button.h"
#include "app/play/play_options.h"
#include "app/play/window_fix.h"
#include "app/frame/page_area.h"
#include "core/paths.h"
#include "game/inspection.h"
#include "gfx/art.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"

namespace tl {

namespace {

constexpr Color kClear{0, 0, 0, 0};
constexpr Color kTitleShadow{0, 0, 0, 0x59};
// Portrait slots in the App.
constexpr std::size_t kHattori = 0, kCaspian = 1, kEmber = 2, kMordex = 3, kBodvar = 4;

Color tone_color(Tone t, const Theme& theme) {
  switch (t) {
    case Tone::good: return kOnline;
    case Tone::warning: return kGold;
    case Tone::accent: return theme.accent_live;
    case Tone::muted: return theme.muted;
  }
  return theme.muted;
}

// ---- Hero panel ----

LayoutJob hero_title(bool official, Color accent, std::optional<Color> all) {
  TextFormat f{TextWeight::disp, 27.56f, all.value_or(kTextColor), 0, 27.56f, VAlign::bottom};
  TextFormat a = f;
  a.color = all.value_or(accent);
  LayoutJob job;
  job.wrap_width = 374;
  if (official) {
    job.append("Jogo ", f);
    job.append("original", a);
    job.append(", sem mod", f);
  } else {
    job.append("Pronto pra jogar\nno ", f);
    job.append("Tamberlune", a);
  }
  return job;
}

void draw_hero(App& app, const Painter& p, const Theme& theme, float official_t) {
  const GradientStop stops[] = {{0, theme.panel}, {0.55f, theme.panel_dark},
                                {1, mix_rgb(theme.accent_live, 0.22f, theme.panel_dark)}};
  const Rect inner{{223, 108}, {1037, 274}};
  paint_angled_gradient(p, inner, stops);
  paint_rect_inner_outline(p, {{page_area::kColumnLeft, 107}, {page_area::kColumnRight, 275}}, 1, theme.line);
  paint_rect(p, {{223, 271}, {1037, 274}}, theme.accent_live);

  auto sub = p.type().layout(text_job(app.play.official ? "O launcher confere cada arquivo e devolve o original se precisar. "
                                                     "Snap dash e patches ficam de fora, pra tua conta ficar segura com "
                                                     "o anti-cheat."
                                                   : "Fila com bot, gold por partida, snap dash e o menu SERVIDOR dentro "
                                                     "do jogo. Tudo atualiza sozinho.",
                                      TextWeight::w600, 15.2f, theme.muted, 0, 374, 22.04f));
  const float sub_top = 258 - sub->size.y;
  auto title = p.type().layout(hero_title(app.play.official, theme.accent_live, std::nullopt));
  auto shadow = p.type().layout(hero_title(app.play.official, theme.accent_live, kTitleShadow));
  const float title_top = sub_top - 8 - title->size.y;
  paint_galley(p, {243, title_top + 3}, *shadow);
  paint_galley(p, {243, title_top}, *title);
  paint_galley(p, {243, sub_top}, *sub);

  struct Stand {
    std::size_t slot;
    float x, height;
  };
  const Stand stands[] = {{kHattori, 632, 112}, {kMordex, 913, 112}, {kCaspian, 721, 112}, {kEmber, 813, 130}};
  const Painter clipped = p.with_clip(inner);
  for (const Stand& s : stands) {
    const auto& art = app.portraits[s.slot];
    if (!art || art->height <= 0) continue;
    const float w = s.height * art->width / art->height;
    paint_glow_rect(clipped, *art, {{s.x, 274 - s.height}, {s.x + w, 274}}, false, 1, 0, official_t, 1);
  }
}

// ---- Mode cards ----

struct ModeCard {
  const char* title;
  const char* pill;
  const char* text;
  float x;
  bool official;
  std::size_t art;
  bool mirror;
  float ax0, ay0, ax1, ay1;  // the art's rectangle from (x, y0)
};
constexpr ModeCard kModeCards[] = {
    {"COM MODS", "Tamberlune", "Com os nossos patches. Teu progresso fica no nosso servidor.", page_area::kColumnLeft, false, kCaspian,
     true, 116.9f, 13.6f, 271, 158.7f},
    {"LIMPO", "Servidor oficial", "O jogo abre original, sem nenhum mod. Seguro com o anti-cheat.", 487, true, kBodvar,
     false, 145, -0.9f, 275, 170.3f},
};

void draw_mode_cards(const App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, double now, bool enabled,
                     PlayActions& out) {
  Animations& anim = p.canvas().animations();
  std::optional<bool> selected;
  for (std::size_t i = 0; i < std::size(kModeCards); ++i) {
    const ModeCard& c = kModeCards[i];
    const AreaHit hit = hit_area(ui, p, ui_id("mode", std::int64_t(i)), {{c.x, 289}, {c.x + 255, 438.1f}});
    const bool current = app.play.official == c.official;
    const float hv = anim.animate(ui_id("mode-h", std::int64_t(i)), hit.hovered, 0.18f, Easing::cubic_out, now);
    const float sv = anim.animate(ui_id("mode-c", std::int64_t(i)), current, 0.18f, Easing::cubic_out, now);
    const float y0 = hit.held ? 289 : 289 - 2 * hv;
    const Rect card{{c.x, y0}, {c.x + 255, y0 + 149.1f}};
    paint_drop_shadow(p, card, 12, 24, 16, fade_color(theme.accent_live, 0.8f * hv));
    const Color fill = mix_rgba(theme.panel_dark, theme.panel, sv);
    paint_rect(p, card, fill);

    const Rect inside = card.shrink(2);
    const Painter in = p.with_clip(inside);
    if (const auto& art = app.portraits[c.art]) {
      const float base = 0.22f + 0.13f * sv;
      paint_glow_rect(in, *art, {{c.x + c.ax0, y0 + c.ay0}, {c.x + c.ax1, y0 + c.ay1}}, c.mirror,
                      base + (0.8f - base) * hv, (1 - hv) * (1 - 0.7f * sv), 0, 0);
    }
    const GradientStop fade[] = {{0, fill}, {0.44f, fill}, {0.58f, fade_color(fill, 0.3f)}, {0.66f, kClear}, {1, kClear}};
    paint_gradient_rect(in, inside, false, fade);
    paint_rect_inner_outline(p, card, 2,
                             mix_rgba(mix_rgba(theme.line, theme.accent_live, sv),
                                      mix_rgb(theme.accent_live, 0.65f, theme.line), hv));

    const float pw = text_width(p.type(), c.pill, TextWeight::w800, 9.92f, 0.79f);
    const Rect pill{{c.x + 16, y0 + 14}, {c.x + 28 + pw, y0 + 30}};
    paint_rect(in, pill, mix_rgba(theme.line, theme.accent_live, sv));
    paint_text(in, pill.center(), {Anchor::hcenter, Anchor::vcenter}, c.pill, TextWeight::w800, 9.92f,
               mix_rgba(theme.muted, theme.on_accent, sv), 0.79f);
    paint_text(in, {c.x + 16, y0 + 37}, {Anchor::left, Anchor::top}, c.title, TextWeight::disp, 16.8f, kTextColor,
               0.34f);
    auto text = p.type().layout(text_job(c.text, TextWeight::w600, 12.8f, theme.muted, 0, 124.9f, 17.28f));
    paint_galley(in, {c.x + 16, y0 + 64}, *text);

    if (hit.clicked && !current && enabled) selected = c.official;
  }
  if (selected) out.push_back(play_action::PickMode{*selected});
}

// ---- Status panel ----

void draw_status_panel(const App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, double now, bool enabled,
                       PlayActions& out) {
  const WorkSnapshot& s = app.snapshot;
  const Rect panel{{page_area::kColumnLeft, 452.1f}, {742, 583.1f}};
  paint_rect(p, panel, theme.panel_dark);
  paint_rect_inner_outline(p, panel, 1, theme.line);
  paint_text(p, {page_area::kInnerLeft, 465.1f}, {Anchor::left, Anchor::top}, "TEU JOGO", TextWeight::w800, 11.84f, theme.muted, 1.18f);

  const bool engine_road = app.play.engine_client && !app.play.official;
  if (auto word = game_file_word(s.game_file, engine_road, s.build_progress)) {
    const Rect at = paint_text(p, {727, 466.5f}, {Anchor::right, Anchor::top}, word->text, TextWeight::w800, 11.2f,
                               tone_color(word->tone, theme), 0);
    const auto& swf = std::get<SwfInspection>(s.game_file);
    if (!swf.build.empty())
      paint_text(p, {at.min.x - 8, 466.5f}, {Anchor::right, Anchor::top}, swf.build, TextWeight::mono, 11.2f,
                 theme.muted, 0);
  }

  // Store chips.
  struct Chip {
    const char* name;
    bool steam;
    bool found;
  };
  const Chip chips[] = {{"Steam", true, s.has_steam_install}, {"Ubisoft Connect", false, s.has_ubisoft_install}};
  float x = page_area::kInnerLeft;
  std::optional<bool> picked;
  for (std::size_t i = 0; i < std::size(chips); ++i) {
    const Chip& c = chips[i];
    const ToneText word = store_chip_word(s.installs_known, c.found);
    const float name_w = text_width(p.type(), c.name, TextWeight::w800, 13.6f, 0);
    const float right = x + name_w + 8 + text_width(p.type(), word.text, TextWeight::w700, 10.88f, 0) + 28;
    const bool chosen = app.play.want_steam == c.steam;
    const float sv = p.canvas().animations().animate(ui_id("plat", std::int64_t(i)), chosen, 0.15f,
                                                     Easing::cubic_out, now);
    const Rect outline{{x, 491.1f}, {right, 528.1f}};
    const AreaHit hit = hit_area(ui, p, ui_id("plat-b", std::int64_t(i)), outline);
    paint_rect(p, {{x + 2, 493.1f}, {right - 2, 526.1f}}, fade_color(theme.panel, sv));
    paint_rect_inner_outline(p, outline, 2, mix_rgba(theme.line, theme.accent_live, sv));
    paint_text(p, {x + 14, 509.6f}, {Anchor::left, Anchor::vcenter}, c.name, TextWeight::w800, 13.6f, kTextColor, 0);
    paint_text(p, {x + 14 + name_w + 8, 510.6f}, {Anchor::left, Anchor::vcenter}, word.text, TextWeight::w700, 10.88f,
               tone_color(word.tone, theme), 0);
    if (hit.clicked && !chosen && enabled) picked = c.steam;
    x = right + 8;
  }
  if (picked) out.push_back(play_action::PickStore{*picked});

  paint_text(p, {page_area::kInnerLeft, 538.6f}, {Anchor::left, Anchor::top}, store_help_line(app.play.official, app.play.want_steam),
             TextWeight::w800, 11.84f, kTextColor, 0);
  auto folder = p.type().layout(text_job(game_folder_line(s.selected_install, s.installs_known), TextWeight::mono,
                                         11.84f, theme.muted, 0, 490, std::nullopt, 1));
  paint_galley(p, {page_area::kInnerLeft, 554.6f}, *folder);
}

}  // namespace

std::optional<ToneText> game_file_word(const GameFileState& file, bool engine_road, const BuildProgress& build) {
  const auto* swf = std::get_if<SwfInspection>(&file);
  if (!swf) return std::nullopt;
  if (engine_road) {
    return std::visit(
        [](const auto& st) -> ToneText {
          using T = std::decay_t<decltype(st)>;
          if constexpr (std::is_same_v<T, BuildProgress::Ready>) return {"engine atualizada", Tone::good};
          else if constexpr (std::is_same_v<T, BuildProgress::Running>) return {"atualizando engine", Tone::warning};
          else if constexpr (std::is_same_v<T, BuildProgress::NotSupported>) return {"engine sem suporte", Tone::warning};
          else if constexpr (std::is_same_v<T, BuildProgress::Error>) return {"falha na engine", Tone::warning};
          else return {"conferindo engine", Tone::muted};
        },
        build.state);
  }
  if (swf->patched_variant) return ToneText{"com patch do Tamberlune", Tone::accent};
  if (swf->original_from_pack || swf->known_original) return ToneText{"original", Tone::good};
  if (swf->other_mod) return ToneText{"com outro mod", Tone::warning};
  return ToneText{"sem patch ainda", Tone::muted};
}

ToneText store_chip_word(bool installs_known, bool found) {
  if (!installs_known) return {"procurando", Tone::muted};
  return found ? ToneText{"encontrado", Tone::good} : ToneText{"não achado", Tone::muted};
}

std::string store_help_line(bool official, bool want_steam) {
  if (official) return want_steam ? "Abre pela Steam, como sempre." : "Abre pelo Ubisoft Connect, como sempre.";
  return want_steam ? "Login pela Steam: deixa a Steam aberta." : "Tamberlune pelo Ubisoft Connect ainda não funciona.";
}

std::string game_folder_line(const std::optional<GameInstall>& install, bool installs_known) {
  if (install) return path_text(install->folder);
  return installs_known ? "Não achei. Escolha a pasta em Opções > Pasta do jogo." : "Procurando…";
}

bool engine_road_ready(bool engine_client, bool official, bool engine_known) {
  return engine_client && !official && engine_known;
}

void redetect_game_job(WorkStateRef work, Repaint repaint, bool want_steam) {
  refresh_game_inspection(work, want_steam);
  repaint.request();
}

PlayActions draw_play_page(App& app, ImGuiContext& ui, Gui& gui, const Painter& painter, const Theme& theme,
                           float official_t, double now) {
  PlayActions out;
  const bool enabled = !launch_under_way(app.snapshot.launch);
  draw_hero(app, painter, theme, official_t);
  draw_mode_cards(app, ui, painter, theme, now, enabled, out);
  draw_status_panel(app, ui, painter, theme, now, enabled, out);
  if (!engine_road_ready(app.play.engine_client, app.play.official, app.snapshot.engine_info.has_value()))
    draw_window_fix_card(ui, painter, theme, out);
  draw_play_options(app, ui, gui, painter, theme, official_t, now, out);
  return out;
}

void play_page(App& app, ImGuiContext& ui, Gui& gui, const Painter& painter, const Theme& theme, float official_t,
               double now) {
  settle_play_page(app, gui, now);
  apply_play_actions(app, gui, now, draw_play_page(app, ui, gui, painter, theme, official_t, now));
}

}  // namespace tl
