/*
 * Draws the play page and turns its clicks into actions. Each frame settles the page, draws the
 * hero, the mode cards, the status panel, the window-fix card when the engine road is not ready,
 * and the options, then applies what was clicked. The mode cards and store chips write nothing to
 * the App: they append to a shared PlayActions list, which is applied once drawing is over, so
 * these parts of a frame show the same choices. The words on the panel come from small functions
 * without drawing, which turn snapshot data into text and a tone. Launch state gates the mode
 * cards and store chips, and fades are kept by id in the canvas's animations.
 */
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
// Black at alpha 0x59, 89 of 255 or about 35 percent, so the gradient still shows through the
// shadow.
constexpr Color kTitleShadow{0, 0, 0, 0x59};
// Portrait slots in the App.
constexpr std::size_t kHattori = 0, kCaspian = 1, kEmber = 2, kMordex = 3, kBodvar = 4;

// The page's geometry, in window points. The hero spans the content column
// at the top; below it the left column (x 222-742) holds the two mode cards
// and the status panel, the right one the options and the play button.
constexpr float kLeft = page_area::kColumnLeft, kRight = page_area::kColumnRight;
// Shared by the hover fade and the selection fade of the mode cards, so both finish together when
// a click causes them.
constexpr float kHoverSeconds = 0.18f;

// The text is placed from the bottom up: sub_bottom is fixed, and the tops of the subtitle and
// title follow from their measured heights.
struct HeroLayout {
  float top = 107, bottom = 275;  // the outline; the gradient fills 1 inside it
  float outline = 1, bar = 3;     // the accent bar lies along the gradient's bottom
  float text_x = 243, wrap = 374;
  float sub_bottom = 258, title_gap = 8, shadow = 3;  // the title sits 8 above the subtitle, its shadow 3 below it
  float title_size = 27.56f, sub_size = 15.2f, sub_line = 22.04f;
};
constexpr HeroLayout kHero;

// The portraits standing on the gradient's floor, in the order they are
// painted: x of the left edge and height.
struct Stand {
  // Index into app.portraits. Only the height is given in a Stand; the width follows from the
  // picture's own proportions.
  std::size_t slot;
  float x, height;
};
constexpr Stand kStands[] = {{kHattori, 632, 112}, {kMordex, 913, 112}, {kCaspian, 721, 112}, {kEmber, 813, 130}};

// Only top is a window coordinate. The other y values count from the card's current top, so pill,
// title and text rise with a hovered card.
struct ModeLayout {
  float top = 289, width = 255, height = 149.1f, gap = 10;
  float lift = 2;    // a hovered card rises by this much
  float border = 2;  // its outline, and the art's clip inside it
  float shadow_y = 12, shadow_blur = 24, shadow_spread = 16;
  float text_x = 16;  // the pill, title and text from the card's left
  float pill_top = 14, pill_bottom = 30, pill_pad = 6;  // the pill's label 6 from its ends
  float pill_size = 9.92f, pill_spacing = 0.79f;
  float title_y = 37, title_size = 16.8f, title_spacing = 0.34f;
  float text_y = 64, text_size = 12.8f, text_wrap = 124.9f, text_line = 17.28f;
};
constexpr ModeLayout kMode;
constexpr float kSecondModeX = kLeft + kMode.width + kMode.gap;  // 487
constexpr float kLeftColumnRight = kSecondModeX + kMode.width;  // 742: the status panel ends under the second card

// Unlike ModeLayout, the y values here are window coordinates, so moving the panel means changing
// them all. chip_mid is halfway between the chip edges: (491.1 + 528.1) / 2 = 509.6.
struct StatusLayout {
  float top = 452.1f, bottom = 583.1f;
  float title_y = 465.1f, word_y = 466.5f, build_gap = 8;  // the game file's word at the right, its build left of it
  float small = 11.84f, word_size = 11.2f, title_spacing = 1.18f;
  float chip_top = 491.1f, chip_bottom = 528.1f, chip_mid = 509.6f, chip_border = 2, chip_gap = 8;  // chips 8 apart
  float chip_pad = 14, chip_word_gap = 8;  // the name 14 from the chip's left, the word 8 after it
  float chip_name_size = 13.6f, chip_word_size = 10.88f, chip_word_drop = 1;  // the word sits 1 lower
  float chip_seconds = 0.15f;
  float help_y = 538.6f, folder_y = 554.6f, folder_wrap = 490;
};
constexpr StatusLayout kStatus;

// Good and warning keep fixed colours; accent and muted follow the theme.
Color tone_color(Tone t, const Theme& theme) {
  switch (t) {
    case Tone::good: return kOnline;
    case Tone::warning: return kGold;
    case Tone::accent: return theme.accent_live;
    case Tone::muted: return theme.muted;
  }
  // Needed for a value without a case above, which would otherwise run off the end of the
  // function.
  return theme.muted;
}

// ---- Hero panel ----

LayoutJob hero_title(bool official, Color accent, std::optional<Color> all) {
  // A colour in all replaces both the text and the accent colour, which is how the shadow gets a
  // one-colour copy. Wording and sizes don't depend on it, so the copy breaks its lines at the
  // same places as the title.
  TextFormat f{TextWeight::disp, kHero.title_size, all.value_or(kTextColor), 0, kHero.title_size, VAlign::bottom};
  TextFormat a = f;
  a.color = all.value_or(accent);
  LayoutJob job;
  job.wrap_width = kHero.wrap;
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

// Paints back to front: gradient, outline, accent bar, texts, then portraits. The portraits come
// last, so they stand over the accent bar.
void draw_hero(App& app, const Painter& p, const Theme& theme, float official_t) {
  const GradientStop stops[] = {{0, theme.panel}, {0.55f, theme.panel_dark},
                                {1, mix_rgb(theme.accent_live, 0.22f, theme.panel_dark)}};
  const Rect inner{{kLeft + kHero.outline, kHero.top + kHero.outline},
                   {kRight - kHero.outline, kHero.bottom - kHero.outline}};
  paint_angled_gradient(p, inner, stops);
  paint_rect_inner_outline(p, {{kLeft, kHero.top}, {kRight, kHero.bottom}}, kHero.outline, theme.line);
  paint_rect(p, {{inner.min.x, inner.max.y - kHero.bar}, inner.max}, theme.accent_live);

  auto sub = p.type().layout(text_job(app.play.official ? "O launcher confere cada arquivo e devolve o original se precisar. "
                                                     "Snap dash e patches ficam de fora, pra tua conta ficar segura com "
                                                     "o anti-cheat."
                                                   : "Fila com bot, gold por partida, snap dash e o menu SERVIDOR dentro "
                                                     "do jogo. Tudo atualiza sozinho.",
                                      TextWeight::w600, kHero.sub_size, theme.muted, 0, kHero.wrap, kHero.sub_line));
  // The subtitle's height decides where both texts start. At 44.08 high it starts at 258 - 44.08 =
  // 213.92, and the title's bottom lies 8 above that, at 205.92; a longer subtitle pushes the
  // title up instead of running out of the panel.
  const float sub_top = kHero.sub_bottom - sub->size.y;
  auto title = p.type().layout(hero_title(app.play.official, theme.accent_live, std::nullopt));
  // Colour is part of the laid-out job, so the shadow needs a layout of its own. It must be
  // painted before the title to lie under it.
  auto shadow = p.type().layout(hero_title(app.play.official, theme.accent_live, kTitleShadow));
  const float title_top = sub_top - kHero.title_gap - title->size.y;
  paint_galley(p, {kHero.text_x, title_top + kHero.shadow}, *shadow);
  paint_galley(p, {kHero.text_x, title_top}, *title);
  paint_galley(p, {kHero.text_x, sub_top}, *sub);

  // The clip keeps the portraits off the outline, which is already painted.
  const Painter clipped = p.with_clip(inner);
  for (const Stand& s : kStands) {
    const auto& art = app.portraits[s.slot];
    // A portrait that isn't there is skipped and the others still show. The height test also
    // protects the division below.
    if (!art || art->height <= 0) continue;
    // Keeps the picture's proportions: art of 200 by 400 at a height of 112 becomes 56 wide.
    const float w = s.height * art->width / art->height;
    const float floor = inner.max.y;
    paint_glow_rect(clipped, *art, {{s.x, floor - s.height}, {s.x + w, floor}}, false, 1, 0, official_t, 1);
  }
}

// ---- Mode cards ----

struct ModeCard {
  const char* title;
  const char* pill;
  const char* text;
  float x;
  // The value of app.play.official this card stands for: it marks the card as current and is what
  // a click sends.
  bool official;
  std::size_t art;
  bool mirror;
  // May reach past the card, where the clip cuts it. The first card's art ends at 222 + 271 = 493,
  // while the clip inside its border ends at 475.
  float ax0, ay0, ax1, ay1;  // the art's rectangle from (x, y0)
};
constexpr ModeCard kModeCards[] = {
    {"COM MODS", "Tamberlune", "Com os nossos patches. Teu progresso fica no nosso servidor.", kLeft, false, kCaspian,
     true, 116.9f, 13.6f, 271, 158.7f},
    {"LIMPO", "Servidor oficial", "O jogo abre original, sem nenhum mod. Seguro com o anti-cheat.", kSecondModeX, true,
     kBodvar, false, 145, -0.9f, 275, 170.3f},
};

// Draws both cards and adds at most one PickMode. The chosen mode is only read here, so the
// selection fade starts once app.play.official has changed.
void draw_mode_cards(const App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, double now, bool enabled,
                     PlayActions& out) {
  Animations& anim = p.canvas().animations();
  std::optional<bool> selected;
  for (std::size_t i = 0; i < std::size(kModeCards); ++i) {
    const ModeCard& c = kModeCards[i];
    const Rect rest{{c.x, kMode.top}, {c.x + kMode.width, kMode.top + kMode.height}};
    // The hit area stays at the resting place. If it rose with the card, a pointer on the bottom
    // edge would lose the card, drop it and catch it again, making it flicker.
    const AreaHit hit = hit_area(ui, p, ui_id("mode", std::int64_t(i)), rest);
    const bool current = app.play.official == c.official;
    const float hv = anim.animate(ui_id("mode-h", std::int64_t(i)), hit.hovered, kHoverSeconds, Easing::cubic_out, now);
    const float sv = anim.animate(ui_id("mode-c", std::int64_t(i)), current, kHoverSeconds, Easing::cubic_out, now);
    // Halfway through the hover fade the card is 1 higher, at 288. Holding the button puts it
    // straight back to 289 without a fade, which reads as a press.
    const float y0 = hit.held ? kMode.top : kMode.top - kMode.lift * hv;
    const Rect card{{c.x, y0}, {c.x + kMode.width, y0 + kMode.height}};
    paint_drop_shadow(p, card, kMode.shadow_y, kMode.shadow_blur, kMode.shadow_spread,
                      fade_color(theme.accent_live, 0.8f * hv));
    const Color fill = mix_rgba(theme.panel_dark, theme.panel, sv);
    paint_rect(p, card, fill);

    const Rect inside = card.shrink(kMode.border);
    const Painter in = p.with_clip(inside);
    if (const auto& art = app.portraits[c.art]) {
      // The art's strength starts at 0.22, or 0.35 on the current card, and hovering brings either
      // to 0.8. The next factor runs the other way: 1 at rest, 0.3 on the current card and 0 under
      // the pointer.
      const float base = 0.22f + 0.13f * sv;
      paint_glow_rect(in, *art, {{c.x + c.ax0, y0 + c.ay0}, {c.x + c.ax1, y0 + c.ay1}}, c.mirror,
                      base + (0.8f - base) * hv, (1 - hv) * (1 - 0.7f * sv), 0, 0);
    }
    // Goes over the art and under the text: the card's fill hides the art completely up to 44
    // percent, thins to 0.3 at 58 and is gone from 66. It must use the same fill as the card, or
    // its edge would show.
    const GradientStop fade[] = {{0, fill}, {0.44f, fill}, {0.58f, fade_color(fill, 0.3f)}, {0.66f, kClear}, {1, kClear}};
    paint_gradient_rect(in, inside, false, fade);
    // Selection moves the line colour to the accent, then hover moves the result to one shared
    // colour, so both cards look alike under the pointer. It uses p because the clip of in leaves
    // out the border.
    paint_rect_inner_outline(p, card, kMode.border,
                             mix_rgba(mix_rgba(theme.line, theme.accent_live, sv),
                                      mix_rgb(theme.accent_live, 0.65f, theme.line), hv));

    const float pw = text_width(p.type(), c.pill, TextWeight::w800, kMode.pill_size, kMode.pill_spacing);
    const float tx = c.x + kMode.text_x;
    // The pill grows with its label: a label 60 wide gives 60 + 2 * 6 = 72.
    const Rect pill{{tx, y0 + kMode.pill_top}, {tx + 2 * kMode.pill_pad + pw, y0 + kMode.pill_bottom}};
    paint_rect(in, pill, mix_rgba(theme.line, theme.accent_live, sv));
    paint_text(in, pill.center(), {Anchor::hcenter, Anchor::vcenter}, c.pill, TextWeight::w800, kMode.pill_size,
               mix_rgba(theme.muted, theme.on_accent, sv), kMode.pill_spacing);
    paint_text(in, {tx, y0 + kMode.title_y}, {Anchor::left, Anchor::top}, c.title, TextWeight::disp, kMode.title_size,
               kTextColor, kMode.title_spacing);
    auto text = p.type().layout(
        text_job(c.text, TextWeight::w600, kMode.text_size, theme.muted, 0, kMode.text_wrap, kMode.text_line));
    paint_galley(in, {tx, y0 + kMode.text_y}, *text);

    // A click on the current card, or during a launch, is dropped. The hover effects still run
    // then.
    if (hit.clicked && !current && enabled) selected = c.official;
  }
  if (selected) out.push_back(play_action::PickMode{*selected});
}

// ---- Status panel ----

void draw_status_panel(const App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, double now, bool enabled,
                       PlayActions& out) {
  // The snapshot supplies the findings about the game; app.play supplies what the player chose.
  const WorkSnapshot& s = app.snapshot;
  const Rect panel{{kLeft, kStatus.top}, {kLeftColumnRight, kStatus.bottom}};
  const float text_left = page_area::kInnerLeft, text_right = kLeftColumnRight - page_area::kInset;
  paint_rect(p, panel, theme.panel_dark);
  paint_rect_inner_outline(p, panel, 1, theme.line);
  paint_text(p, {text_left, kStatus.title_y}, {Anchor::left, Anchor::top}, "TEU JOGO", TextWeight::w800, kStatus.small,
             theme.muted, kStatus.title_spacing);

  // Doesn't ask whether the engine's info is known, unlike engine_road_ready, so the word can
  // report the engine's progress before that.
  const bool engine_road = app.play.engine_client && !app.play.official;
  if (auto word = game_file_word(s.game_file, engine_road, s.build_progress)) {
    const Rect at = paint_text(p, {text_right, kStatus.word_y}, {Anchor::right, Anchor::top}, word->text,
                               TextWeight::w800, kStatus.word_size, tone_color(word->tone, theme), 0);
    // Cannot throw here, because game_file_word gives a word only when the state holds a
    // SwfInspection. If it ever answers for another state, this get needs its own check.
    const auto& swf = std::get<SwfInspection>(s.game_file);
    // The build is right-aligned to the left edge of the word just painted, so it moves with the
    // word's length. An empty build leaves no gap to fill.
    if (!swf.build.empty())
      paint_text(p, {at.min.x - kStatus.build_gap, kStatus.word_y}, {Anchor::right, Anchor::top}, swf.build,
                 TextWeight::mono, kStatus.word_size, theme.muted, 0);
  }

  // Store chips.
  struct Chip {
    const char* name;
    // The value of want_steam this chip stands for, compared with the current choice and sent on a
    // click.
    bool steam;
    bool found;
  };
  const Chip chips[] = {{"Steam", true, s.has_steam_install}, {"Ubisoft Connect", false, s.has_ubisoft_install}};
  float x = text_left;
  std::optional<bool> picked;
  for (std::size_t i = 0; i < std::size(chips); ++i) {
    const Chip& c = chips[i];
    const ToneText word = store_chip_word(s.installs_known, c.found);
    const float name_w = text_width(p.type(), c.name, TextWeight::w800, kStatus.chip_name_size, 0);
    // Padding, name, gap, word, padding. A name 40 wide and a word 60 wide give 14 + 40 + 8 + 60 +
    // 14 = 136, and the next chip starts 8 further on. When a search ends and the word changes
    // length, the chips after it shift.
    const float right = x + name_w + kStatus.chip_word_gap +
                        text_width(p.type(), word.text, TextWeight::w700, kStatus.chip_word_size, 0) +
                        2 * kStatus.chip_pad;
    const bool chosen = app.play.want_steam == c.steam;
    const float sv = p.canvas().animations().animate(ui_id("plat", std::int64_t(i)), chosen, kStatus.chip_seconds,
                                                     Easing::cubic_out, now);
    const Rect outline{{x, kStatus.chip_top}, {right, kStatus.chip_bottom}};
    const AreaHit hit = hit_area(ui, p, ui_id("plat-b", std::int64_t(i)), outline);
    paint_rect(p, outline.shrink(kStatus.chip_border), fade_color(theme.panel, sv));
    paint_rect_inner_outline(p, outline, kStatus.chip_border, mix_rgba(theme.line, theme.accent_live, sv));
    const float cy = kStatus.chip_mid;
    paint_text(p, {x + kStatus.chip_pad, cy}, {Anchor::left, Anchor::vcenter}, c.name, TextWeight::w800,
               kStatus.chip_name_size, kTextColor, 0);
    paint_text(p, {x + kStatus.chip_pad + name_w + kStatus.chip_word_gap, cy + kStatus.chip_word_drop},
               {Anchor::left, Anchor::vcenter}, word.text, TextWeight::w700, kStatus.chip_word_size,
               tone_color(word.tone, theme), 0);
    // Whether the store was found isn't asked, so one not found can be chosen too. The chosen chip
    // and a launch under way ignore the click.
    if (hit.clicked && !chosen && enabled) picked = c.steam;
    x = right + kStatus.chip_gap;
  }
  if (picked) out.push_back(play_action::PickStore{*picked});

  paint_text(p, {text_left, kStatus.help_y}, {Anchor::left, Anchor::top},
             store_help_line(app.play.official, app.play.want_steam), TextWeight::w800, kStatus.small, kTextColor, 0);
  auto folder = p.type().layout(text_job(game_folder_line(s.selected_install, s.installs_known), TextWeight::mono,
                                         kStatus.small, theme.muted, 0, kStatus.folder_wrap, std::nullopt, 1));
  paint_galley(p, {text_left, kStatus.folder_y}, *folder);
}

}  // namespace

// Gives no word until the file has been inspected, even on the engine road. There the build state
// alone decides the word, and the file's own flags count only off it.
std::optional<ToneText> game_file_word(const GameFileState& file, bool engine_road, const BuildProgress& build) {
  const auto* swf = std::get_if<SwfInspection>(&file);
  if (!swf) return std::nullopt;
  if (engine_road) {
    return std::visit(
        [](const auto& st) -> ToneText {
          using T = std::decay_t<decltype(st)>;
          // The last branch takes every state not named here, so a new BuildProgress state would
          // read as still checking until it gets a branch.
          if constexpr (std::is_same_v<T, BuildProgress::Ready>) return {"engine atualizada", Tone::good};
          else if constexpr (std::is_same_v<T, BuildProgress::Running>) return {"atualizando engine", Tone::warning};
          else if constexpr (std::is_same_v<T, BuildProgress::NotSupported>) return {"engine sem suporte", Tone::warning};
          else if constexpr (std::is_same_v<T, BuildProgress::Error>) return {"falha na engine", Tone::warning};
          else return {"conferindo engine", Tone::muted};
        },
        build.state);
  }
  // The order settles files with several flags: a patched variant wins over original, and original
  // over another mod. With known_original and other_mod both set, the word is "original".
  if (swf->patched_variant) return ToneText{"com patch do Tamberlune", Tone::accent};
  if (swf->original_from_pack || swf->known_original) return ToneText{"original", Tone::good};
  if (swf->other_mod) return ToneText{"com outro mod", Tone::warning};
  return ToneText{"sem patch ainda", Tone::muted};
}

// Until the installs are known, found is ignored, so a store isn't called missing while the search
// still runs.
ToneText store_chip_word(bool installs_known, bool found) {
  if (!installs_known) return {"procurando", Tone::muted};
  return found ? ToneText{"encontrado", Tone::good} : ToneText{"não achado", Tone::muted};
}

std::string store_help_line(bool official, bool want_steam) {
  if (official) return want_steam ? "Abre pela Steam, como sempre." : "Abre pelo Ubisoft Connect, como sempre.";
  return want_steam ? "Login pela Steam: deixa a Steam aberta." : "Tamberlune pelo Ubisoft Connect ainda não funciona.";
}

// A selected install is shown even before the search has ended. Without one, installs_known tells
// a finished search that found nothing from one still running.
std::string game_folder_line(const std::optional<GameInstall>& install, bool installs_known) {
  if (install) return path_text(install->folder);
  return installs_known ? "Não achei. Escolha a pasta em Opções > Pasta do jogo." : "Procurando…";
}

// All three must hold: the engine client chosen, the official mode off and the engine's info
// known. The page leaves out the window-fix card while this is true.
bool engine_road_ready(bool engine_client, bool official, bool engine_known) {
  return engine_client && !official && engine_known;
}

// The repaint is asked for after the refresh, so that the frame it brings can show the new
// inspection.
void redetect_game_job(WorkStateRef work, Repaint repaint, bool want_steam) {
  refresh_game_inspection(work, want_steam);
  repaint.request();
}

PlayActions draw_play_page(App& app, ImGuiContext& ui, Gui& gui, const Painter& painter, const Theme& theme,
                           float official_t, double now) {
  PlayActions out;
  // Taken once, so the mode cards and the store chips agree within the frame on whether clicks
  // count.
  const bool enabled = !launch_under_way(app.snapshot.launch);
  draw_hero(app, painter, theme, official_t);
  draw_mode_cards(app, ui, painter, theme, now, enabled, out);
  draw_status_panel(app, ui, painter, theme, now, enabled, out);
  if (!engine_road_ready(app.play.engine_client, app.play.official, app.snapshot.engine_info.has_value()))
    draw_window_fix_card(ui, painter, theme, out);
  draw_play_options(app, ui, gui, painter, theme, official_t, now, out);
  return out;
}

// The order matters: settling comes before drawing, and drawing finishes before its actions are
// applied, since the list is an argument of the call. What a click changes therefore shows in this
// page from the next frame.
void play_page(App& app, ImGuiContext& ui, Gui& gui, const Painter& painter, const Theme& theme, float official_t,
               double now) {
  settle_play_page(app, gui, now);
  apply_play_actions(app, gui, now, draw_play_page(app, ui, gui, painter, theme, official_t, now));
}

}  // namespace tl
