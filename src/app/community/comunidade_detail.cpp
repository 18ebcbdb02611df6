// [SECTION] index: shared operations, rules, the view (left column, right column).
#include "app/community/comunidade_detail.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"
#include "app/community/comunidade_cards.h"
#include "app/community/comunidade_editor.h"
#include "app/community/comunidade_preview.h"
#include "app/community/comunidade_textures.h"
#include "app/community/comunidade_update.h"
#include "app/frame/dialogs.h"
#include "app/gui.h"
#include "comunidade/store.h"
#include "core/folders.h"
#include "core/unicode.h"
#include "core/pending.h"
#include "engine/folders.h"
#include "gfx/icons.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "game/detection.h"
#include "platform/thread.h"

namespace tl {

using nlohmann::json;

// ---- [SECTION] Shared operations ----

std::string toggle_local_colour_text(CommunityUi& ui, const std::filesystem::path& storage, std::string_view id,
                                     bool on, bool client_engine, bool game_running) {
  // Cleared before the change is tried, so it is reset even when linking fails.
  ui.last_store_scan = 0;
  auto done = set_palette_linked(storage, id, on);
  // The failure text goes to the log and back to the caller, who shows it in the same place as a
  // success message.
  if (!done) {
    append_launcher_log(fmt::format("comunidade: {} não {}: {}", id, on ? "ligou" : "desligou", done.error()));
    return done.error();
  }
  append_launcher_log(fmt::format("comunidade: {} {}", id, on ? "ligada" : "desligada"));
  // Turning off has one text. Turning on depends on the client: with the engine client the colour
  // shows up in legend selection, otherwise the normal client's note is added.
  std::string text = !on ? "Desligada: sai da seleção de legend."
                     : client_engine ? "Ligada: aparece no fim da lista de cores da seleção de legend."
                                     : fmt::format("Ligada. {}", kNormalClientNote);
  if (game_running) text += " Feche e abra o jogo pra valer.";
  return text;
}

// Supplies the live state that toggle_local_colour_text takes as plain arguments, and shows
// whatever text comes back, success or error, as a toast.
void toggle_local_colour(App& app, std::string_view id, bool on, double now) {
  show_toast(app, now,
             toggle_local_colour_text(app.community.ui, engine_storage_dir(), id, on, app.play.engine_client,
                                      is_game_running()));
}

// The cut matters because the detail view appends " (cópia)" to the name, which can push a long
// one past kPaletteNameMax.
void edit_palette_copy(App& app, std::string_view name, const PaletteColours& colours) {
  open_palette_in_editor(app.community.ui, "", cut_to_chars(name, kPaletteNameMax), colours, 0, 0);
}

// ---- [SECTION] Rules ----

std::string slug(std::string_view name) {
  // Keeps ASCII letters and digits in lower case and turns every other character into a dash.
  // "Ação Azul!" becomes "a--o-azul-" and, once trimmed, "a--o-azul"; runs of dashes inside the
  // name stay.
  std::string out;
  for (char c : name) {
    // std::isalnum and std::tolower are undefined for negative values other than EOF, and plain
    // char may be signed, so bytes are widened as unsigned. In UTF-8 a lead byte has its top two
    // bits set and yields the dash; continuation bytes add nothing.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u))
      out += char(std::tolower(u));
    else if (u < 0x80 || (u & 0xC0) == 0xC0)
      out += '-';  // one "-" per character, not per byte
  }
  std::size_t a = out.find_first_not_of('-');
  // A name without a single ASCII letter or digit leaves just dashes, or nothing at all, and gives
  // an empty slug.
  if (a == std::string::npos) return "";
  return out.substr(a, out.find_last_not_of('-') - a + 1);
}

// With a skins index the locally drawn picture is one more view in front of the server's previews:
// 3 previews make 4 views, or 3 without the index.
std::uint64_t detail_view_count(bool have_index, std::uint64_t previews) { return previews + (have_index ? 1 : 0); }

const char* detail_main_label(DetailMain m) {
  switch (m) {
    case DetailMain::get: return "BAIXAR E USAR";
    case DetailMain::update: return "ATUALIZAR";
    case DetailMain::linked: return "LIGADA";
    case DetailMain::use: return "USAR";
  }
  return "";
}

// ---- [SECTION] The view ----

namespace {

// The same slot draw_palette_card tints its background with, so cards drawn here through
// draw_image_card get a matching gradient.
constexpr std::size_t kBody1VD = 7;

// The view's layout, in window points: previews on the left, facts and
// actions on the right.
struct DetailLayout {
  static constexpr float kLeft = page_area::kColumnLeft, kLeftRight = 562, kLeftWidth = kLeftRight - kLeft;
  static constexpr float kRight = 582, kRightEnd = page_area::kColumnRight, kRightWidth = kRightEnd - kRight;
  static constexpr float kBackX = 234, kBackHitLeft = 218, kBackPad = 4;
  static constexpr float kPreviewTop = 28, kPreviewHeight = 262;
  static constexpr float kArrowSize = 26, kArrowLeft = 232, kArrowRight = 526;
  // kSteppers is the height both steppers take up: the second starts 34 down and is 28 high, which
  // makes 62, plus a gap of 10.
  static constexpr float kStepperHeight = 28, kStepperGap = 34, kSteppers = 72;
  // A step is the thumbnail's 62 plus a gap of 8, and kThumbs is its height of 50 plus 10 below.
  static constexpr float kThumbStep = 70, kThumbWidth = 62, kThumbHeight = 50, kThumbs = 60;
  static constexpr float kNameTop = 24, kCounterGap = 26, kLegendChip = 30;
  // kActionRow is measured from the top of the counter row. The legend chip starts 30 down and is
  // 22 high, so 12 points stay free above the buttons.
  static constexpr float kActionRow = 64, kActionHeight = 34, kButtonGap = 8;
  static constexpr float kIconX = 596, kLabelX = 618;
  static constexpr float kMainPad = 54, kLikePad = 50;  // room for the icon or heart beside the label
  static constexpr float kPanelGap = 48, kPanelHeight = 180, kPanelInset = 13, kGroupTop = 34, kGroupStep = 23,
                         kGroupMid = 8;
  static constexpr float kSwatchX = 684, kSwatchStep = 28, kSwatchWidth = 25, kSwatchHeight = 17;
  // kDescription counts from the palette panel's top: its height of 180 plus a gap of 12.
  static constexpr float kDescription = 192, kFileLineWidth = 336;
};
using L = DetailLayout;

void stroke(const Painter& p, std::initializer_list<ImVec2> pts, bool closed, float width, Color c) {
  Painter::Draw d(p);
  d->AddPolyline(pts.begin(), int(pts.size()), p.tint(c).packed(), closed ? ImDrawFlags_Closed : 0, width);
}

// What one frame of the view works with; clicks go to actions.
struct Detail {
  // Holds references to the caller's objects, so it must not outlive the frame that built it.
  App& app;
  Gui& gui;
  const Theme& theme;
  const PageView& view;
  CommunityEnv env;
  std::int64_t id;
  // Filled while drawing and carried out after it, so operations such as leaving the page or
  // replacing the editor's palette don't happen halfway through a frame. Small view state, such as
  // the chosen picture or the open report menu, is written directly.
  std::vector<DetailAction> actions;
  const Painter& p() const { return view.painter; }
  ImGuiContext& ui() const { return view.ui; }
};

// "VOLTAR PRA LISTA"; true when it (or Escape) was pressed.
bool back_link(Detail& d, float y0) {
  const Painter& p = d.p();
  const Theme& theme = d.theme;
  Rect back = paint_text(p, {L::kBackX, y0 + 2}, {}, "VOLTAR PRA LISTA", TextWeight::w800, 11.52f, theme.muted, 0.7f);
  // The clickable area comes from the rectangle the painted text returned, which is why the label
  // is painted before the hit test. On hover it is painted once more, brighter, on top.
  Rect back_hit{{L::kBackHitLeft, back.min.y - L::kBackPad}, {back.max.x + L::kBackPad, back.max.y + L::kBackPad}};
  AreaHit back_in = hit_area(d.ui(), p, ui_id("com-back"), back_hit);
  if (back_in.hovered)
    paint_text(p, {L::kBackX, y0 + 2}, {}, "VOLTAR PRA LISTA", TextWeight::w800, 11.52f, kTextColor, 0.7f);
  float c = back.center().y;
  stroke(p, {{228.5f, c - 4.5f}, {225, c}, {228.5f, c + 4.5f}}, false, 1.8f,
         back_in.hovered ? kTextColor : theme.muted);
  // Escape counts on the first press, not on key repeat, and is ignored while another view lies
  // over the page, so one key press doesn't act on both.
  return back_in.clicked || (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) && !view_over_page(d.app));
}

// The item not there yet: loading, or the failed lookup with another try.
float missing_item(Detail& d, float y0, const std::optional<std::string>& fetch_error) {
  const Painter& p = d.p();
  const Theme& theme = d.theme;
  // Applying Fetch adds the id to this set, so the lookup is requested once and not again on each
  // frame spent waiting.
  if (!d.app.community.ui.item_fetch_requested.contains(d.id)) d.actions.push_back(detail_action::Fetch{d.id, false});
  if (!fetch_error) {
    paint_text(p, {L::kLeft, y0 + 40}, {}, "Carregando…", TextWeight::w700, 13.6f, theme.muted, 0);
    return y0 + 70;
  }
  // A failed lookup says so and offers another try instead of loading forever.
  paint_text(p, {L::kLeft, y0 + 40}, {}, *fetch_error, TextWeight::w700, 13.6f, theme.muted, 0);
  // The retry flag makes apply_detail_action drop the stored error, which brings the loading text
  // back until the new reply.
  if (accent_button(d.ui(), p, theme, "com-d-retry", {{L::kLeft, y0 + 66}, {352, y0 + 98}}, "TENTAR DE NOVO",
                    ButtonVariant::secondary))
    d.actions.push_back(detail_action::Fetch{d.id, true});
  return y0 + 100;
}

// The left column: the big view with its arrows, the legend and skin
// steppers, the thumbnails and the caption; its bottom.
float previews_column(Detail& d, float y0, const json& item, const PaletteColours& colours) {
  CommunityUi& ui = d.app.community.ui;
  CommunityPageState& page = d.app.community.state;
  const Painter& p = d.p();
  const Theme& theme = d.theme;
  ImGuiContext& imgui = d.ui();
  const std::int64_t id = d.id;
  auto index = current_skins_index(d.app);
  std::int64_t previews_raw = json_i64(item, "previews", 0);
  std::uint64_t P = previews_raw > 0 ? std::uint64_t(previews_raw) : 0;
  std::uint64_t views = detail_view_count(index != nullptr, P);
  // The remembered position may be past the end once the index or the preview count changes, so
  // position 5 of 3 views shows view 2. Zero views are handled apart because views - 1 would wrap
  // around in unsigned arithmetic.
  std::uint64_t shown = views == 0 ? 0 : std::min(ui.detail_view, views - 1);
  float y = y0 + L::kPreviewTop;
  Rect big{{L::kLeft, y}, {L::kLeftRight, y + L::kPreviewHeight}};

  std::optional<std::pair<std::int64_t, std::int64_t>> choice;
  if (index) {
    // A remembered choice applies to the item it was made on, and just while its skin is still in
    // the index. Otherwise the item's own legend, or one picked from its id, is used.
    if (ui.detail_choice && std::get<0>(*ui.detail_choice) == id &&
        std::any_of(index->rows.begin(), index->rows.end(),
                    [&](const SkinRow& r) { return r.id == std::get<2>(*ui.detail_choice); }))
      choice = std::pair{std::get<1>(*ui.detail_choice), std::get<2>(*ui.detail_choice)};
    else
      choice = item_legend_id(index->rows, item);
  }
  TextureHandle own_render;
  if (index && choice) own_render = recoloured_preview(d.app, d.gui, *index, choice->second, colours, d.view.now);
  auto server_preview = [&](std::uint64_t n) { return preview_texture(page, id, n); };

  // With an index, position 0 is the picture drawn on this machine, and the server's previews
  // follow from position 1.
  bool own_view = index && shown == 0;
  if (own_view && choice) {
    // While there is no local render, the gem in the palette's colours fills the place.
    if (own_render)
      draw_image_card(p.with_clip(big), big, colours[kBody1VD], card_image(own_render), theme.panel,
                      theme.panel_dark);
    else
      draw_palette_card(p, big, colours, std::nullopt, theme.panel, theme.panel_dark);
  } else if (views > 0 && !own_view) {
    // Turns the position into a server preview number: with an index, position 2 is preview 1;
    // without one, the two numbers are equal.
    std::uint64_t n = index ? shown - 1 : shown;
    draw_palette_card(p, big, colours, card_image(server_preview(n)), theme.panel, theme.panel_dark);
  } else {
    // Reached when there are no views at all, or when an index exists but no legend could be
    // chosen for the item.
    draw_palette_card(p, big, colours, std::nullopt, theme.panel, theme.panel_dark);
  }
  paint_rect_inner_outline(p, big, 1, theme.line);

  if (views >= 2) {
    float m = big.center().y, h = L::kArrowSize / 2;
    for (int step : {-1, +1}) {
      float x = step < 0 ? L::kArrowLeft : L::kArrowRight;
      Rect sq{{x, m - h}, {x + L::kArrowSize, m + h}};
      AreaHit in = hit_area(imgui, p, ui_id("com-pic", step), sq);
      paint_rect(p, sq, Color{0, 0, 0, std::uint8_t(in.hovered ? 220 : 160)});
      float cx = sq.center().x;
      if (step > 0)
        paint_triangle(p, {cx + 4, m}, {cx - 3, m - 5}, {cx - 3, m + 5}, kTextColor);
      else
        paint_triangle(p, {cx - 4, m}, {cx + 3, m - 5}, {cx + 3, m + 5}, kTextColor);
      // Adding the view count before the modulo keeps a step back from going negative: from 0 of 4
      // views, (0 - 1 + 4) % 4 gives 3.
      if (in.clicked)
        ui.detail_view = std::uint64_t((std::int64_t(shown) + step + std::int64_t(views)) % std::int64_t(views));
    }
  }
  float left_y = big.max.y + 10;
  if (own_view && choice) {
    // The names come from the skin's row; if it isn't found both steppers show blank text and
    // nothing is dereferenced.
    auto row =
        std::find_if(index->rows.begin(), index->rows.end(), [&](const SkinRow& r) { return r.id == choice->second; });
    std::string legend_name = row != index->rows.end() ? row->legend_name : "";
    std::string skin_name = row != index->rows.end() ? skin_display_name(*row) : "";
    int leg = dropdown(imgui, p, theme, "com-det-leg",
                       {{L::kLeft, left_y}, {L::kLeftRight, left_y + L::kStepperHeight}}, "LEGEND", legend_name);
    float sy = left_y + L::kStepperGap;
    int sk = dropdown(imgui, p, theme, "com-det-skin", {{L::kLeft, sy}, {L::kLeftRight, sy + L::kStepperHeight}},
                      "SKIN", skin_name);
    // A step on the legend takes precedence and also moves to that legend's first skin. The
    // picture above is already painted, so the new choice shows from the next frame.
    if (leg != 0 || sk != 0) {
      auto [l, s] = step_legend(index->rows, choice->first, choice->second, leg != 0, leg + sk);
      ui.detail_choice = std::tuple{id, l, s};
    }
    left_y += L::kSteppers;
  }
  // One view needs no thumbnails, except a lone server preview without an index, which still gets
  // one.
  if (views >= 2 || (!index && P == 1)) {
    for (std::uint64_t i = 0; i < views; ++i) {
      float tx = L::kLeft + float(i) * L::kThumbStep;
      Rect th{{tx, left_y}, {tx + L::kThumbWidth, left_y + L::kThumbHeight}};
      // The numbering has to match the big view's, local render first and then the server's
      // previews, because a click stores i straight into detail_view.
      if (index && i == 0)
        draw_image_card(p.with_clip(th), th, colours[kBody1VD], card_image(own_render), theme.panel,
                        theme.panel_dark);
      else
        draw_palette_card(p.with_clip(th), th, colours, card_image(server_preview(index ? i - 1 : i)), theme.panel,
                          theme.panel_dark);
      AreaHit in = hit_area(imgui, p, ui_id("com-thumb", std::int64_t(i)), th);
      // The selected thumbnail keeps the accent outline even under the mouse.
      paint_rect_inner_outline(p, th, 2, i == shown ? theme.accent_live : in.hovered ? theme.muted : theme.line);
      if (in.clicked) ui.detail_view = i;
    }
    left_y += L::kThumbs;
  }
  // The text tells whose pictures these are: drawn here from the player's own game, sent by the
  // publisher, or none at all.
  const char* caption =
      index ? "A legend com essas cores, desenhada pela tua engine a partir do teu jogo. Troque a legend e a skin nas "
              "setas: a cor vale pra todas."
      : P > 0 ? "Desenhadas pela engine de quem publicou, com essas cores. No jogo, a cor vale pra qualquer legend e "
                "skin."
              : "Sem prévias: quem publica pelo jogo manda junto imagens da legend com a cor. A cor vale pra qualquer "
                "legend e skin.";
  return paint_text_wrapped(p, {L::kLeft, left_y}, caption, TextWeight::w600, 11.52f, theme.muted, L::kLeftWidth, 16);
}

// Name, meta line, counters with the tag chips, and the legend chip; the
// counter row's top.
float facts(Detail& d, float y0, const json& item) {
  const Painter& p = d.p();
  const Theme& theme = d.theme;
  Rect name_r = paint_text(p, {L::kRight, y0 + L::kNameTop}, {}, json_text(item, "name"), TextWeight::disp, 30,
                           kTextColor, 0);
  // Each line is placed from the painted bottom of the name, so the rows below follow its real
  // height.
  float meta_top = name_r.max.y + 6;
  std::string meta = "por " + json_text(item, "author");
  // A missing or zero approval time drops the date part, which would otherwise print a day around
  // the epoch.
  if (std::int64_t approved = json_i64(item, "approved", 0); approved > 0)
    meta += "  ·  publicada em " + format_date_brt(approved);
  meta += fmt::format("  ·  versão {}", json_i64(item, "version", 1));
  paint_text(p, {L::kRight, meta_top}, {}, meta, TextWeight::w700, 11.84f, theme.muted, 0);
  float r = meta_top + L::kCounterGap;
  paint_icon(p, "download", {{L::kRight, r + 4}, {595, r + 17}}, theme.muted);
  std::int64_t downloads = std::max<std::int64_t>(0, json_i64(item, "downloads", 0));
  Rect dl = paint_text(p, {600, r + 11}, {Anchor::left, Anchor::vcenter},
                       format_count_noun(std::uint64_t(downloads), "download", "downloads", group_thousands),
                       TextWeight::w800, 11.84f, kTextColor, 0);
  // Everything to the right hangs on the painted width of the count before it, so a longer
  // download number pushes the heart, the likes and the tags along.
  float e = dl.max.x;
  paint_heart(p, {{e + 14.5f, r + 6.5f}, {e + 25.5f, r + 16.5f}}, theme.muted);
  Rect likes = paint_text(p, {e + 30, r + 11}, {Anchor::left, Anchor::vcenter},
                          group_thousands(json_i64(item, "likes", 0)), TextWeight::w800, 11.84f, kTextColor, 0);
  float chip_x = likes.max.x + 14;
  // The contains test must come first: operator[] on a const json object requires the key to
  // exist.
  if (item.contains("tags") && item["tags"].is_array()) {
    for (const auto& tag : item["tags"]) {
      if (!tag.is_string()) continue;
      std::string upper = unicode_upper(tag.get<std::string>());
      // The chip reports its own width, and 6 more points separate it from the next tag.
      chip_x += draw_chip(p, chip_x, r, upper, kTextColor, mix_rgb(theme.accent_live, 0.32f, theme.panel_dark)) + 6;
    }
  }
  std::int64_t legend = json_i64(item, "legend", 0);
  draw_chip(p, L::kRight, r + L::kLegendChip, legend != 0 ? json_text(item, "legend_name") : "TODAS AS LEGENDS",
            theme.muted, theme.panel);
  // The caller adds kActionRow to this top to place the buttons.
  return r;
}

// The main button, CURTIR and EDITAR UMA CÓPIA at row_top.
void action_row(Detail& d, float row_top, const json& item, const PaletteColours& colours) {
  CommunityUi& ui = d.app.community.ui;
  CommunityPageState& page = d.app.community.state;
  const Painter& p = d.p();
  const Theme& theme = d.theme;
  ImGuiContext& imgui = d.ui();
  const std::int64_t id = d.id;
  float m = row_top + L::kActionHeight / 2;
  const LocalPalette* local = find_local_palette(ui.local_palettes, id);
  // Linking is recorded by local id, not by the server's item id, so it can be asked only once a
  // local copy has been found.
  bool linked = local && std::find(ui.linked_ids.begin(), ui.linked_ids.end(), local->id) != ui.linked_ids.end();
  std::int64_t server_version = std::max<std::int64_t>(0, json_i64(item, "version", 0));
  // Just a downloaded copy older than the server's version can be updated: local 2 against server
  // 3 qualifies. A missing server version reads as 0 and so raises no update over versions from 0
  // up.
  bool update = local && local->source == "baixada" && local->version < server_version;
  bool liked = false;
  {
    // The liked list is read in place inside the shared account, so the lock is held for the whole
    // loop. No account, or no array of likes, leaves the item not liked.
    std::lock_guard lock(page.community->mu);
    if (auto& acc = page.community->account; acc && *acc && (*acc)->contains("liked") && (**acc)["liked"].is_array())
      for (const auto& v : (**acc)["liked"])
        if (community_item_id(v) == id) liked = true;
  }
  // The order decides: an available update is offered even when the palette is already linked, and
  // LIGADA shows just for an up-to-date copy.
  DetailMain main = !local   ? DetailMain::get
                    : update ? DetailMain::update
                    : linked ? DetailMain::linked
                             : DetailMain::use;
  const char* label = detail_main_label(main);
  // The button is as wide as its label needs, and CURTIR and the copy button are placed from its
  // right edge, so they shift when the label changes.
  float w = text_width(p.type(), label, TextWeight::w800, 12.16f, 0.61f) + L::kMainPad;
  Rect main_r{{L::kRight, row_top}, {L::kRight + w, row_top + L::kActionHeight}};
  bool is_linked = main == DetailMain::linked;
  // The button gets an empty label because the icon and the text are painted over it below, at
  // fixed offsets.
  if (accent_button(imgui, p, theme, "com-d-get", main_r, "",
                    is_linked ? ButtonVariant::inactive : ButtonVariant::primary)) {
    // Download carries the whole item, for a first copy as well as an update; Use needs just the
    // id of the copy already stored.
    if (!local || update)
      d.actions.push_back(detail_action::Download{item});
    else
      d.actions.push_back(detail_action::Use{local->id});
  }
  paint_icon(p, is_linked ? "check" : "download", {{L::kIconX, m - 7}, {L::kIconX + 14, m + 7}},
             is_linked ? theme.muted : theme.on_accent);
  paint_text(p, {L::kLabelX, m}, {Anchor::left, Anchor::vcenter}, label, TextWeight::w800, 12.16f,
             is_linked ? theme.muted : theme.on_accent, 0.61f);
  const char* like_label = liked ? "CURTIDA" : "CURTIR";
  float lx = main_r.max.x + L::kButtonGap;
  float lw = text_width(p.type(), like_label, TextWeight::w800, 12.16f, 0.61f) + L::kLikePad;
  if (accent_button(imgui, p, theme, "com-d-like", {{lx, row_top}, {lx + lw, row_top + L::kActionHeight}}, "",
                    ButtonVariant::secondary))
    d.actions.push_back(detail_action::Like{id, !liked});
  paint_heart(p, {{lx + 14, m - 5}, {lx + 26, m + 6}}, liked ? kDanger : kTextColor);
  paint_text(p, {lx + 32, m}, {Anchor::left, Anchor::vcenter}, like_label, TextWeight::w800, 12.16f, kTextColor, 0.61f);
  float cx0 = lx + lw + L::kButtonGap;
  float cw = button_w(p, "EDITAR UMA CÓPIA");
  // The copy button is left out when it would run past the column's right edge. The width test
  // comes first, so in that case it isn't drawn and can't be clicked.
  if (cx0 + cw <= L::kRightEnd &&
      accent_button(imgui, p, theme, "com-d-copy", {{cx0, row_top}, {cx0 + cw, row_top + L::kActionHeight}},
                    "EDITAR UMA CÓPIA", ButtonVariant::secondary))
    d.actions.push_back(detail_action::EditCopy{fmt::format("{} (cópia)", json_text(item, "name")), colours});
}

// The 30 colours by group in the panel at pp.
void palette_panel(Detail& d, float pp, const PaletteColours& colours) {
  const Painter& p = d.p();
  const Theme& theme = d.theme;
  const float in_left = L::kRight + L::kPanelInset, in_right = L::kRightEnd - L::kPanelInset;
  Rect panel{{L::kRight, pp}, {L::kRightEnd, pp + L::kPanelHeight}};
  paint_rect(p, panel, theme.panel_dark);
  paint_rect_inner_outline(p, panel, 1, theme.line);
  paint_text(p, {in_left, pp + 12}, {}, "PALETA · 30 CORES", TextWeight::w800, 10.88f, theme.muted, 1);
  paint_text(p, {in_right, pp + 12}, {Anchor::right, Anchor::top}, "BASE", TextWeight::w800, 10.88f, theme.muted, 1);
  // Each group takes one row, 23 points apart. Its swatches cover slots first to first + count -
  // 1, and the hex text at the right shows the colour at the group's base slot.
  for (std::size_t k = 0; k < kPaletteGroupCount; ++k) {
    const auto& g = kPaletteGroups[k];
    float yk = pp + L::kGroupTop + float(k) * L::kGroupStep;
    float mid = yk + L::kGroupMid;
    paint_text(p, {in_left, mid}, {Anchor::left, Anchor::vcenter}, g.label, TextWeight::w800, 10.88f, kTextColor, 0.6f);
    for (std::size_t j = 0; j < g.count; ++j) {
      std::size_t slot = g.first + j;
      float sx = L::kSwatchX + float(j) * L::kSwatchStep;
      Rect sw{{sx, yk}, {sx + L::kSwatchWidth, yk + L::kSwatchHeight}};
      paint_rect(p, sw, rgb(colours[slot]));
      // The id uses the slot number, not the position in the group, since positions repeat from
      // row to row and ids must be unique.
      AreaHit in = hit_area(d.ui(), p, ui_id("com-sw", std::int64_t(slot)), sw);
      if (in.hovered) {
        paint_rect_inner_outline(p, sw, 1, kTextColor);
        // Passing the text through "%s" keeps a percent sign in it from being read as a format.
        ImGui::SetTooltip("%s", (slot_label(slot) + " " + hex_upper(colours[slot])).c_str());
      }
    }
    paint_text(p, {in_right, mid}, {Anchor::right, Anchor::vcenter}, hex_upper(colours[g.base]), TextWeight::mono,
               11.2f, theme.muted, 0);
  }
}

// The rule, the file line, DENUNCIAR and its reasons from q; the column's end.
float report_footer(Detail& d, float q, const json& item) {
  CommunityUi& ui = d.app.community.ui;
  const Painter& p = d.p();
  const Theme& theme = d.theme;
  paint_rect(p, {{L::kRight, q - 6}, {L::kRightEnd, q - 5}}, theme.line);
  // Clamped before the cast, because a negative size would become a huge unsigned number. A size
  // of 0 then shows as 1 KB.
  std::uint64_t size = std::uint64_t(std::max<std::int64_t>(0, json_i64(item, "size", 0)));
  // The slug is as long as the item's name, so the line is laid out within a width of its own,
  // with DENUNCIAR at the other end of the row.
  auto file_line = text_job(fmt::format("{}.json  ·  {} KB  ·  formato do Velmora's Colormaker",
                                        slug(json_text(item, "name")), size_in_kb(size)),
                            TextWeight::w600, 11.52f, theme.muted, 0, L::kFileLineWidth, std::nullopt, 1);
  paint_galley(p, {L::kRight, q + 4}, *p.type().layout(file_line));
  float rw = text_width(p.type(), "DENUNCIAR", TextWeight::w800, 11.52f, 0.6f);
  Rect rep{{L::kRightEnd - rw - 18, q}, {L::kRightEnd, q + 24}};
  AreaHit rep_in = hit_area(d.ui(), p, ui_id("com-d-report"), rep);
  // The full danger colour stays on while the menu is open, not just under the mouse.
  Color rc = rep_in.hovered || ui.report_menu_open ? kDanger : mix_rgb(kDanger, 0.8f, theme.muted);
  float l = rep.min.x;
  stroke(p, {{l + 2, q + 6}, {l + 2, q + 18}}, false, 1.6f, rc);
  stroke(p, {{l + 2, q + 6}, {l + 11, q + 6}, {l + 9, q + 9}, {l + 11, q + 12}, {l + 2, q + 12}}, true, 1.6f, rc);
  paint_text(p, {L::kRightEnd, q + 12}, {Anchor::right, Anchor::vcenter}, "DENUNCIAR", TextWeight::w800, 11.52f, rc,
             0.6f);
  // The toggle comes before the test below, so the reasons appear or vanish in the same frame as
  // the click, and the returned bottom matches.
  if (rep_in.clicked) ui.report_menu_open = !ui.report_menu_open;
  if (!ui.report_menu_open) return q + 28;
  paint_text(p, {L::kRight, q + 46}, {Anchor::left, Anchor::vcenter}, "Por quê?", TextWeight::w700, 12.16f, kTextColor,
             0);
  RowButton reasons[3] = {{"NOME OFENSIVO", ButtonVariant::danger},
                          {"COPIADA DE OUTRA PESSOA", ButtonVariant::danger},
                          {"OUTRO MOTIVO", ButtonVariant::danger}};
  auto pick = button_row(d.ui(), p, theme, "com-reasons", L::kRightEnd, q + 32, 28, reasons);
  // The button's label itself is sent as the reason, so rewording a label changes what the report
  // says.
  if (pick.clicked) d.actions.push_back(detail_action::Report{d.id, std::string(reasons[pick.index].label)});
  return q + 72;
}

// The whole view; what was clicked goes to d.actions.
float draw_detail(Detail& d, float y0) {
  CommunityPageState& page = d.app.community.state;
  // Once the view is being left the item isn't drawn any more; the short height is for this one
  // frame.
  if (back_link(d, y0)) {
    d.actions.push_back(detail_action::Back{});
    return y0 + 30;
  }
  std::optional<json> found;
  std::optional<std::string> fetch_error;
  {
    // Item and error are copied while the lock is held, so drawing works on its own copy and the
    // mutex is free during the painting.
    std::lock_guard lock(page.community->mu);
    if (auto it = page.community->items.find(d.id); it != page.community->items.end()) found = it->second;
    if (auto it = page.community->item_errors.find(d.id); it != page.community->item_errors.end())
      fetch_error = it->second;
  }
  if (!found) return missing_item(d, y0, fetch_error);
  const json& item = *found;
  auto colours = parse_palette_colours(item);
  // Without readable colours there is nothing to paint the cards or the panel with, so the view
  // ends after the back link.
  if (!colours) return y0 + 40;

  float left_bottom = previews_column(d, y0, item, *colours);
  // The right column is chained: the counter row's top places the buttons, these place the palette
  // panel, and the panel places the description.
  float r = facts(d, y0, item);
  float row_top = r + L::kActionRow;
  action_row(d, row_top, item, *colours);
  float pp = row_top + L::kPanelGap;
  palette_panel(d, pp, *colours);
  // Without a description the column still ends at the place where that text would start.
  float right = pp + L::kDescription;
  if (std::string desc = json_text(item, "description"); !desc.empty())
    right = paint_text_wrapped(d.p(), {L::kRight, pp + L::kDescription}, desc, TextWeight::w600, 13.12f, kTextColor,
                               L::kRightWidth, 19);
  // The footer starts below the lower of the two columns: bottoms of 500 and 460 put it at 516.
  float q = std::max(left_bottom + 12, right + 12) + 4;
  return std::max(report_footer(d, q, item), left_bottom);
}

}  // namespace

void apply_detail_action(App& app, const CommunityEnv& env, double now, const DetailAction& action) {
  CommunityUi& ui = app.community.ui;
  CommunityPageState& page = app.community.state;
  // The hint goes into the shared message under the lock, the same mutex the other shared fields
  // are read with.
  auto not_linked = [&] {
    std::lock_guard lock(page.community->mu);
    page.community->message = kNotLinkedHint;
  };
  std::visit(
      [&](const auto& a) {
        namespace da = detail_action;
        using T = std::decay_t<decltype(a)>;
        CommunityLink link{page.community, env.repaint};
        if constexpr (std::is_same_v<T, da::Back>) {
          ui.open_item_id.reset();
        } else if constexpr (std::is_same_v<T, da::Fetch>) {
          if (a.retry) {
            std::lock_guard lock(page.community->mu);
            // With the old error gone, the view shows the loading text again until the worker
            // reports back.
            page.community->item_errors.erase(a.id);
          }
          // Marked before the worker starts, so the next frame finds the id and doesn't queue a
          // second fetch.
          ui.item_fetch_requested.insert(a.id);
          // The view shows "Carregando…" until the reply: a load the settled frame waits for.
          start_worker([load = hold_pending_load(), link, base = env.base, id = a.id] {
            refresh_item_worker(link, base, id);
          });
        } else if constexpr (std::is_same_v<T, da::Download>) {
          start_palette_download(page, env, a.item, is_game_running());
        } else if constexpr (std::is_same_v<T, da::Use>) {
          toggle_local_colour(app, a.local_id, true, now);
        } else if constexpr (std::is_same_v<T, da::Like>) {
          // Liking needs an account token. Without one the hint is set and no worker is started.
          if (!page.account_token) return not_linked();
          // The worker may still run after this function has returned, so its token, id and link
          // are captured by value and not by reference.
          start_worker([link, base = env.base, token = *page.account_token, id = a.id, on = a.on] {
            like_item_worker(link, base, token, id, on);
          });
        } else if constexpr (std::is_same_v<T, da::EditCopy>) {
          // The editor goes back to its default first and the copy is opened afterwards; the page
          // changes last, when the palette is in place.
          ui.editor = default_editor_palette();
          edit_palette_copy(app, a.name, a.colours);
          go_to_page(app, Page::create);
        } else {
          // This branch takes whatever the tests above didn't match, which is the report. A new
          // action type needs its own branch before it.
          start_item_report(page, env, a.id, a.reason);
          ui.report_menu_open = false;
        }
      },
      action);
}

float draw_community_detail(App& app, Gui& gui, const Theme& theme, const PageView& view, float y0, std::int64_t id) {
  Detail d{app, gui, theme, view, community_env(app, gui), id, {}};
  const float bottom = draw_detail(d, y0);
  // Runs after the drawing is done, so bottom describes the frame as painted, and what the actions
  // change shows from the next frame on.
  for (const DetailAction& a : d.actions) apply_detail_action(app, d.env, view.now, a);
  return bottom;
}

}  // namespace tl
