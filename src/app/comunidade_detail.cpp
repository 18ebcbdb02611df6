// [SECTION] index: shared operations, rules, the view (left column, right column).
#include "app/comunidade_detail.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include <fmt/format.h>

#include "app/app.h"
#include "app/comunidade_cards.h"
#include "app/comunidade_editor.h"
#include "app/comunidade_preview.h"
#include "app/comunidade_textures.h"
#include "app/comunidade_update.h"
#include "app/gui.h"
#include "comunidade/store.h"
#include "core/folders.h"
#include "core/unicode.h"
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
  // Reset before the link attempt, so a failed one brings the rescan forward too and the list soon
  // shows what is really on disk.
  ui.last_store_scan = 0;
  auto done = set_palette_linked(storage, id, on);
  if (!done) {
    append_launcher_log(fmt::format("comunidade: {} não {}: {}", id, on ? "ligou" : "desligou", done.error()));
    return done.error();
  }
  append_launcher_log(fmt::format("comunidade: {} {}", id, on ? "ligada" : "desligada"));
  std::string text = !on ? "Desligada: sai da seleção de legend."
                     : client_engine ? "Ligada: aparece no fim da lista de cores da seleção de legend."
                                     : fmt::format("Ligada. {}", kNormalClientNote);
  // Added for linking and unlinking alike, since either change waits for the game to restart.
  if (game_running) text += " Feche e abra o jogo pra valer.";
  return text;
}

void toggle_local_colour(App& app, std::string_view id, bool on, double now) {
  show_toast(app, now,
             toggle_local_colour_text(app.community.ui, engine_storage_dir(), id, on, app.engine_client,
                                      is_game_running()));
}

// The name is cut here because callers may add a suffix such as " (cópia)" that pushes it past the
// editor's limit.
void edit_palette_copy(App& app, std::string_view name, const PaletteColours& colours) {
  open_palette_in_editor(app.community.ui, "", cut_to_chars(name, kPaletteNameMax), colours, 0, 0);
}

// ---- [SECTION] Rules ----

std::string slug(std::string_view name) {
  // Works on UTF-8 bytes: a lead byte gives one "-" and continuation bytes give nothing. "Águas 2"
  // becomes "-guas-2" and, once trimmed, "guas-2". Inner runs of "-" are kept, and a name without
  // ASCII letters or digits gives an empty string.
  std::string out;
  for (char c : name) {
    // std::isalnum and std::tolower need a value in unsigned char range; a plain char may be
    // negative for non-ASCII bytes.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u))
      out += char(std::tolower(u));
    else if (u < 0x80 || (u & 0xC0) == 0xC0)
      out += '-';  // one "-" per character, not per byte
  }
  std::size_t a = out.find_first_not_of('-');
  if (a == std::string::npos) return "";
  return out.substr(a, out.find_last_not_of('-') - a + 1);
}

// The own render, when there is an index, takes view 0 and shifts the server previews up by one: 3
// previews make views 0 to 3.
std::uint64_t detail_view_count(bool have_index, std::uint64_t previews) { return previews + (have_index ? 1 : 0); }

const char* detail_main_label(DetailMain m) {
  switch (m) {
    case DetailMain::get: return "BAIXAR E USAR";
    case DetailMain::update: return "ATUALIZAR";
    case DetailMain::linked: return "LIGADA";
    case DetailMain::use: return "USAR";
  }
  // Reached only for a value outside the enumerators, as each of them returns above.
  return "";
}

// ---- [SECTION] The view ----

namespace {

constexpr std::size_t kBody1VD = 7;

void stroke(const Painter& p, std::initializer_list<ImVec2> pts, bool closed, float width, Color c) {
  Painter::Draw d(p);
  d->AddPolyline(pts.begin(), int(pts.size()), p.tint(c).packed(), closed ? ImDrawFlags_Closed : 0, width);
}

// Returns the bottom edge of the painted text, so the caller can place what follows under a text
// of unknown height.
float wrapped(const Painter& p, ImVec2 at, std::string_view text, TextWeight w, float size, Color c, float wrap,
              float line) {
  auto galley = p.type().layout(text_job(text, w, size, c, 0, wrap, line));
  paint_galley(p, at, *galley);
  return at.y + galley->size.y;
}

}  // namespace

// Draws the open item from y0 down and returns the y where its content ends. It leaves early when
// the user goes back, while the item isn't loaded, and when its colours don't parse. Otherwise it
// draws both columns, each tracking its own bottom edge, and joins them for the footer. Clicks
// change CommunityUi or start requests, so much of their effect shows on a later frame.
float draw_community_detail(App& app, Gui& gui, const Theme& theme, const PageView& view, float y0, std::int64_t id) {
  CommunityUi& ui = app.community.ui;
  CommunityPageState& page = app.community.state;
  const Painter& p = view.painter;
  ImGuiContext& imgui = view.ui;
  CommunityEnv env = community_env(app, gui);

  // Back link.
  Rect back = paint_text(p, {234, y0 + 2}, {}, "VOLTAR PRA LISTA", TextWeight::w800, 11.52f, theme.muted, 0.7f);
  // The hit area is built from the painted label's own rectangle and widened to take in the arrow,
  // so the label has to be painted before hovering is known. On hover it is painted again over
  // itself in the brighter colour.
  Rect back_hit{{218, back.min.y - 4}, {back.max.x + 4, back.max.y + 4}};
  AreaHit back_in = hit_area(imgui, p, ui_id("com-back"), back_hit);
  if (back_in.hovered) paint_text(p, {234, y0 + 2}, {}, "VOLTAR PRA LISTA", TextWeight::w800, 11.52f, kTextColor, 0.7f);
  float c = back.center().y;
  stroke(p, {{228.5f, c - 4.5f}, {225, c}, {228.5f, c + 4.5f}}, false, 1.8f, back_in.hovered ? kTextColor : theme.muted);
  if (back_in.clicked || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    // Clearing the id closes the item. Returning at once keeps the rest of the page from being
    // drawn, and from taking clicks, in the frame that closes it.
    ui.open_item_id.reset();
    return y0 + 30;
  }

  // The item and its error are copied out under the lock. Workers share this record, so the long
  // drawing code below works on its own copy and doesn't hold them up.
  std::optional<json> found;
  std::optional<std::string> fetch_error;
  {
    std::lock_guard lock(page.community->mu);
    if (auto it = page.community->items.find(id); it != page.community->items.end()) found = it->second;
    if (auto it = page.community->item_errors.find(id); it != page.community->item_errors.end())
      fetch_error = it->second;
  }
  if (!found) {
    auto fetch = [&] {
      // The worker gets its own copies of the link, base address and id, because it can outlive
      // this frame and its locals.
      CommunityLink link{page.community, env.repaint};
      start_worker([link, base = env.base, id] { refresh_item_worker(link, base, id); });
    };
    // insert reports true only when the id wasn't in the set yet, so the lookup starts once and
    // not on each frame spent waiting.
    if (ui.item_fetch_requested.insert(id).second) fetch();
    if (!fetch_error) {
      paint_text(p, {222, y0 + 40}, {}, "Carregando…", TextWeight::w700, 13.6f, theme.muted, 0);
      return y0 + 70;
    }
    // A failed lookup says so and offers another try instead of loading forever.
    paint_text(p, {222, y0 + 40}, {}, *fetch_error, TextWeight::w700, 13.6f, theme.muted, 0);
    if (accent_button(imgui, p, theme, "com-d-retry", {{222, y0 + 66}, {352, y0 + 98}}, "TENTAR DE NOVO",
                      ButtonVariant::secondary)) {
      {
        // The old error goes first, so the next frame shows the loading text instead of the
        // previous failure. The retry calls fetch directly because the id is already in
        // item_fetch_requested. The inner block releases the lock before the worker starts.
        std::lock_guard lock(page.community->mu);
        page.community->item_errors.erase(id);
      }
      fetch();
    }
    return y0 + 100;
  }
  const json& item = *found;
  auto colours = parse_palette_colours(item);
  if (!colours) return y0 + 40;

  // ---- Left column ----
  auto index = current_skins_index(app);
  std::int64_t previews_raw = json_i64(item, "previews", 0);
  // A negative count from the reply becomes 0 here; cast straight to unsigned it would turn into a
  // huge number of views.
  std::uint64_t P = previews_raw > 0 ? std::uint64_t(previews_raw) : 0;
  std::uint64_t views = detail_view_count(index != nullptr, P);
  // detail_view can be past the end when the number of views shrinks, so it is clamped for this
  // frame: a stored 4 with 2 views shows view 1.
  std::uint64_t shown = views == 0 ? 0 : std::min(ui.detail_view, views - 1);
  float y = y0 + 28;
  Rect big{{222, y}, {562, y + 262}};

  // A pair of legend id and skin id. The stored choice counts only if it was made for this item
  // and its skin is still in the index; otherwise the item's own legend decides. Without an index
  // there is no choice at all.
  std::optional<std::pair<std::int64_t, std::int64_t>> choice;
  if (index) {
    if (ui.detail_choice && std::get<0>(*ui.detail_choice) == id &&
        std::any_of(index->rows.begin(), index->rows.end(),
                    [&](const SkinRow& r) { return r.id == std::get<2>(*ui.detail_choice); }))
      choice = std::pair{std::get<1>(*ui.detail_choice), std::get<2>(*ui.detail_choice)};
    else
      choice = item_legend_id(index->rows, item);
  }
  TextureHandle own_render;
  if (index && choice) own_render = recoloured_preview(app, gui, *index, choice->second, *colours, view.now);
  auto server_preview = [&](std::uint64_t n) { return start_preview_download(page, env, id, n); };

  // View 0 is the own render only while an index exists; without one, view 0 is the first server
  // preview.
  bool own_view = index && shown == 0;
  if (own_view && choice) {
    // Until the render is available, the palette card stands in its place with no image.
    if (own_render)
      draw_image_card(p.with_clip(big), big, (*colours)[kBody1VD], card_image(own_render), theme.panel,
                      theme.panel_dark);
    else
      draw_palette_card(p, big, *colours, std::nullopt, theme.panel, theme.panel_dark);
  } else if (views > 0 && !own_view) {
    // Turns a view number into a server preview number: with an index, view 1 is preview 0;
    // without one, view 1 is preview 1.
    std::uint64_t n = index ? shown - 1 : shown;
    draw_palette_card(p, big, *colours, card_image(server_preview(n)), theme.panel, theme.panel_dark);
  } else {
    draw_palette_card(p, big, *colours, std::nullopt, theme.panel, theme.panel_dark);
  }
  paint_rect_inner_outline(p, big, 1, theme.line);

  if (views >= 2) {
    float m = big.center().y;
    for (int step : {-1, +1}) {
      float x = step < 0 ? 232 : 526;
      Rect sq{{x, m - 13}, {x + 26, m + 13}};
      AreaHit in = hit_area(imgui, p, ui_id("com-pic", step), sq);
      paint_rect(p, sq, Color{0, 0, 0, std::uint8_t(in.hovered ? 220 : 160)});
      float cx = sq.center().x;
      if (step > 0)
        paint_triangle(p, {cx + 4, m}, {cx - 3, m - 5}, {cx - 3, m + 5}, kTextColor);
      else
        paint_triangle(p, {cx - 4, m}, {cx + 3, m - 5}, {cx + 3, m + 5}, kTextColor);
      // Adding views before the remainder keeps the left step from going negative. With 3 views,
      // going left from 0 gives (0 - 1 + 3) % 3 = 2, and going right from 2 gives 6 % 3 = 0.
      if (in.clicked)
        ui.detail_view = std::uint64_t((std::int64_t(shown) + step + std::int64_t(views)) % std::int64_t(views));
    }
  }
  float left_y = big.max.y + 10;
  if (own_view && choice) {
    // The row is looked up by skin id and can serve both names, since each row carries its
    // legend's name as well.
    auto row = std::find_if(index->rows.begin(), index->rows.end(), [&](const SkinRow& r) { return r.id == choice->second; });
    std::string legend_name = row != index->rows.end() ? row->legend_name : "";
    std::string skin_name = row != index->rows.end() ? skin_display_name(*row) : "";
    int leg = dropdown(imgui, p, theme, "com-det-leg", {{222, left_y}, {562, left_y + 28}}, "LEGEND", legend_name);
    int sk = dropdown(imgui, p, theme, "com-det-skin", {{222, left_y + 34}, {562, left_y + 62}}, "SKIN", skin_name);
    if (leg != 0 || sk != 0) {
      // The flag tells whether the legend or the skin moves. The sum carries the direction, as the
      // dropdown that wasn't used adds 0.
      auto [l, s] = step_legend(index->rows, choice->first, choice->second, leg != 0, leg + sk);
      // Stored with the item id so that the choice doesn't carry over to another item. The render
      // above already used the old one, so the new skin appears from the next frame.
      ui.detail_choice = std::tuple{id, l, s};
    }
    left_y += 72;
  }
  // A single view needs no strip, except for a lone server preview without an index. With an index
  // and no previews there is just the own render, and the strip is left out.
  if (views >= 2 || (!index && P == 1)) {
    for (std::uint64_t i = 0; i < views; ++i) {
      Rect th{{222 + float(i) * 70, left_y}, {222 + float(i) * 70 + 62, left_y + 50}};
      // The same numbering as the big picture: with an index, thumbnail 0 is the own render and
      // thumbnail i is server preview i - 1.
      if (index && i == 0)
        draw_image_card(p.with_clip(th), th, (*colours)[kBody1VD], card_image(own_render), theme.panel,
                        theme.panel_dark);
      else
        draw_palette_card(p.with_clip(th), th, *colours, card_image(server_preview(index ? i - 1 : i)), theme.panel,
                          theme.panel_dark);
      AreaHit in = hit_area(imgui, p, ui_id("com-thumb", std::int64_t(i)), th);
      paint_rect_inner_outline(p, th, 2, i == shown ? theme.accent_live : in.hovered ? theme.muted : theme.line);
      if (in.clicked) ui.detail_view = i;
    }
    left_y += 60;
  }
  const char* caption =
      index ? "A legend com essas cores, desenhada pela tua engine a partir do teu jogo. Troque a legend e a skin nas "
              "setas: a cor vale pra todas."
      : P > 0 ? "Desenhadas pela engine de quem publicou, com essas cores. No jogo, a cor vale pra qualquer legend e "
                "skin."
              : "Sem prévias: quem publica pelo jogo manda junto imagens da legend com a cor. A cor vale pra qualquer "
                "legend e skin.";
  float left_bottom = wrapped(p, {222, left_y}, caption, TextWeight::w600, 11.52f, theme.muted, 340, 16);

  // ---- Right column ----
  std::string name = json_text(item, "name");
  Rect name_r = paint_text(p, {582, y0 + 24}, {}, name, TextWeight::disp, 30, kTextColor, 0);
  float meta_top = name_r.max.y + 6;
  std::string meta = "por " + json_text(item, "author");
  if (std::int64_t approved = json_i64(item, "approved", 0); approved > 0)
    meta += "  ·  publicada em " + format_date_brt(approved);
  meta += fmt::format("  ·  versão {}", json_i64(item, "version", 1));
  paint_text(p, {582, meta_top}, {}, meta, TextWeight::w700, 11.84f, theme.muted, 0);
  float r = meta_top + 26;
  paint_icon(p, "download", {{582, r + 4}, {595, r + 17}}, theme.muted);
  // Clamped before the cast to unsigned below, like the preview count.
  std::int64_t downloads = std::max<std::int64_t>(0, json_i64(item, "downloads", 0));
  Rect dl = paint_text(p, {600, r + 11}, {Anchor::left, Anchor::vcenter},
                       format_count_noun(std::uint64_t(downloads), "download", "downloads", group_thousands),
                       TextWeight::w800, 11.84f, kTextColor, 0);
  float e = dl.max.x;
  paint_heart(p, {{e + 14.5f, r + 6.5f}, {e + 25.5f, r + 16.5f}}, theme.muted);
  Rect likes = paint_text(p, {e + 30, r + 11}, {Anchor::left, Anchor::vcenter},
                          group_thousands(json_i64(item, "likes", 0)), TextWeight::w800, 11.84f, kTextColor, 0);
  float chip_x = likes.max.x + 14;
  if (item.contains("tags") && item["tags"].is_array()) {
    for (const auto& tag : item["tags"]) {
      if (!tag.is_string()) continue;
      std::string upper = unicode_upper(tag.get<std::string>());
      // draw_chip's result is used as the chip's width, so each tag starts 6 points after the one
      // before it.
      chip_x += draw_chip(p, chip_x, r, upper, kTextColor, mix_rgb(theme.accent_live, 0.32f, theme.panel_dark)) + 6;
    }
  }
  std::int64_t legend = json_i64(item, "legend", 0);
  draw_chip(p, 582, r + 30, legend != 0 ? json_text(item, "legend_name") : "TODAS AS LEGENDS", theme.muted,
            theme.panel);

  // Action row.
  float row_top = r + 64, m = row_top + 17;
  const LocalPalette* local = find_local_palette(ui.local_palettes, id);
  bool linked = local && std::find(ui.linked_ids.begin(), ui.linked_ids.end(), local->id) != ui.linked_ids.end();
  // A missing version counts as 0 here, although the line above shows it as 1, so an incomplete
  // reply doesn't offer an update to a local copy at version 0 or later.
  std::int64_t server_version = std::max<std::int64_t>(0, json_i64(item, "version", 0));
  // Only palettes whose source is "baixada" can be updated, and only to a strictly higher version:
  // local 2 against server 3 offers it, 3 against 3 doesn't.
  bool update = local && local->source == "baixada" && local->version < server_version;
  bool liked = false;
  {
    std::lock_guard lock(page.community->mu);
    // Checks in order that a reply exists, that it succeeded and that it holds a "liked" array
    // before reading it. The lock covers the loop because this reads the shared account itself,
    // not a copy.
    if (auto& acc = page.community->account; acc && *acc && (*acc)->contains("liked") && (**acc)["liked"].is_array())
      for (const auto& v : (**acc)["liked"])
        if (community_item_id(v) == id) liked = true;
  }
  // The order matters: an outdated palette shows ATUALIZAR even when it is linked, so LIGADA means
  // both linked and with no update on offer.
  DetailMain main = !local ? DetailMain::get : update ? DetailMain::update : linked ? DetailMain::linked : DetailMain::use;
  const char* label = detail_main_label(main);
  // The 54 extra points are 36 before the label, which starts at 618 in a button starting at 582
  // and leaves room for the icon, and 18 after it.
  float w = text_width(p.type(), label, TextWeight::w800, 12.16f, 0.61f) + 54;
  Rect main_r{{582, row_top}, {582 + w, row_top + 34}};
  bool is_linked = main == DetailMain::linked;
  // The button gets an empty label because the icon and text are painted over it afterwards, at
  // their own positions.
  if (accent_button(imgui, p, theme, "com-d-get", main_r, "", is_linked ? ButtonVariant::inactive : ButtonVariant::primary)) {
    if (!local || update)
      start_palette_download(page, env, item, is_game_running());
    else
      toggle_local_colour(app, local->id, true, view.now);
  }
  paint_icon(p, is_linked ? "check" : "download", {{596, m - 7}, {610, m + 7}}, is_linked ? theme.muted : theme.on_accent);
  paint_text(p, {618, m}, {Anchor::left, Anchor::vcenter}, label, TextWeight::w800, 12.16f,
             is_linked ? theme.muted : theme.on_accent, 0.61f);
  const char* like_label = liked ? "CURTIDA" : "CURTIR";
  float lx = main_r.max.x + 8;
  float lw = text_width(p.type(), like_label, TextWeight::w800, 12.16f, 0.61f) + 50;
  if (accent_button(imgui, p, theme, "com-d-like", {{lx, row_top}, {lx + lw, row_top + 34}}, "",
                    ButtonVariant::secondary)) {
    // Without a token no request is made; the hint goes into the shared message, under the lock as
    // workers use the same record.
    if (!page.account_token) {
      std::lock_guard lock(page.community->mu);
      page.community->message = kNotLinkedHint;
    } else {
      CommunityLink link{page.community, env.repaint};
      // The token is copied into the worker, which then doesn't depend on page. The wanted state
      // is fixed at the click as the opposite of what was shown.
      start_worker([link, base = env.base, token = *page.account_token, id, on = !liked] {
        like_item_worker(link, base, token, id, on);
      });
    }
  }
  paint_heart(p, {{lx + 14, m - 5}, {lx + 26, m + 6}}, liked ? kDanger : kTextColor);
  paint_text(p, {lx + 32, m}, {Anchor::left, Anchor::vcenter}, like_label, TextWeight::w800, 12.16f, kTextColor, 0.61f);
  float cx0 = lx + lw + 8;
  float cw = button_w(p, "EDITAR UMA CÓPIA");
  // The width test comes first, so when the button would cross the column's right edge at 1038 it
  // is neither drawn nor clickable.
  if (cx0 + cw <= 1038 && accent_button(imgui, p, theme, "com-d-copy", {{cx0, row_top}, {cx0 + cw, row_top + 34}},
                                        "EDITAR UMA CÓPIA", ButtonVariant::secondary)) {
    // The editor is reset before the copy is opened, so nothing of an earlier edit stays behind;
    // the other way round, the reset would wipe the copy.
    ui.editor = default_editor_palette();
    edit_palette_copy(app, fmt::format("{} (cópia)", name), *colours);
    go_to_page(app, kPageCreate);
  }

  // Palette panel.
  float pp = row_top + 48;
  Rect panel{{582, pp}, {1038, pp + 180}};
  paint_rect(p, panel, theme.panel_dark);
  paint_rect_inner_outline(p, panel, 1, theme.line);
  paint_text(p, {595, pp + 12}, {}, "PALETA · 30 CORES", TextWeight::w800, 10.88f, theme.muted, 1);
  paint_text(p, {1025, pp + 12}, {Anchor::right, Anchor::top}, "BASE", TextWeight::w800, 10.88f, theme.muted, 1);
  for (std::size_t k = 0; k < kPaletteGroupCount; ++k) {
    const auto& g = kPaletteGroups[k];
    float yk = pp + 34 + float(k) * 23;
    paint_text(p, {595, yk + 8}, {Anchor::left, Anchor::vcenter}, g.label, TextWeight::w800, 10.88f, kTextColor, 0.6f);
    for (std::size_t j = 0; j < g.count; ++j) {
      // The slot is the colour's place in the whole palette, not in its row, which also keeps the
      // swatch ids distinct between groups.
      std::size_t slot = g.first + j;
      Rect sw{{684 + float(j) * 28, yk}, {684 + float(j) * 28 + 25, yk + 17}};
      paint_rect(p, sw, rgb((*colours)[slot]));
      AreaHit in = hit_area(imgui, p, ui_id("com-sw", std::int64_t(slot)), sw);
      if (in.hovered) {
        paint_rect_inner_outline(p, sw, 1, kTextColor);
        // The text goes in as an argument to "%s", so a percent sign in it wouldn't be read as a
        // format.
        ImGui::SetTooltip("%s", (slot_label(slot) + " " + hex_upper((*colours)[slot])).c_str());
      }
    }
    paint_text(p, {1025, yk + 8}, {Anchor::right, Anchor::vcenter}, hex_upper((*colours)[g.base]), TextWeight::mono,
               11.2f, theme.muted, 0);
  }
  float right = pp + 192;
  if (std::string desc = json_text(item, "description"); !desc.empty())
    right = wrapped(p, {582, pp + 192}, desc, TextWeight::w600, 13.12f, kTextColor, 456, 19);
  // The footer starts below whichever column is longer: with left_bottom at 500 and right at 460,
  // q is max(512, 472) + 4 = 516.
  float q = std::max(left_bottom + 12, right + 12) + 4;
  paint_rect(p, {{582, q - 6}, {1038, q - 5}}, theme.line);
  std::uint64_t size = std::uint64_t(std::max<std::int64_t>(0, json_i64(item, "size", 0)));
  auto file_line = text_job(fmt::format("{}.json  ·  {} KB  ·  formato do Velmora's Colormaker", slug(name),
                                        size_in_kb(size)),
                            TextWeight::w600, 11.52f, theme.muted, 0, 336, std::nullopt, 1);
  paint_galley(p, {582, q + 4}, *p.type().layout(file_line));
  float rw = text_width(p.type(), "DENUNCIAR", TextWeight::w800, 11.52f, 0.6f);
  // Sized from the right edge inwards: the measured text plus 18 points on its left for the flag
  // drawn below.
  Rect rep{{1038 - rw - 18, q}, {1038, q + 24}};
  AreaHit rep_in = hit_area(imgui, p, ui_id("com-d-report"), rep);
  Color rc = rep_in.hovered || ui.report_menu_open ? kDanger : mix_rgb(kDanger, 0.8f, theme.muted);
  float l = rep.min.x;
  stroke(p, {{l + 2, q + 6}, {l + 2, q + 18}}, false, 1.6f, rc);
  stroke(p, {{l + 2, q + 6}, {l + 11, q + 6}, {l + 9, q + 9}, {l + 11, q + 12}, {l + 2, q + 12}}, true, 1.6f, rc);
  paint_text(p, {1038, q + 12}, {Anchor::right, Anchor::vcenter}, "DENUNCIAR", TextWeight::w800, 11.52f, rc, 0.6f);
  // Toggled before the menu is drawn, so a click opens or closes it within the same frame.
  if (rep_in.clicked) ui.report_menu_open = !ui.report_menu_open;
  float end = q + 28;
  if (ui.report_menu_open) {
    paint_text(p, {582, q + 46}, {Anchor::left, Anchor::vcenter}, "Por quê?", TextWeight::w700, 12.16f, kTextColor, 0);
    RowButton reasons[3] = {{"NOME OFENSIVO", ButtonVariant::danger},
                            {"COPIADA DE OUTRA PESSOA", ButtonVariant::danger},
                            {"OUTRO MOTIVO", ButtonVariant::danger}};
    auto pick = button_row(imgui, p, theme, "com-reasons", 1038, q + 32, 28, reasons);
    if (pick.clicked) {
      // The button's own label is sent as the reason, so rewording a button also changes what the
      // report says.
      start_item_report(page, env, id, std::string(reasons[pick.index].label));
      ui.report_menu_open = false;
    }
    end = q + 72;
  }
  // The left column may still reach lower than the footer, so the larger of the two is the page's
  // end.
  return std::max(end, left_bottom);
}

}  // namespace tl
