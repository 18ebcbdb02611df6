/*
 * Draws the list of published colours: a header with search, sort and legend filter, a card grid
 * and a paging row. The header controls write into the page state, list_query_key joins that state
 * into one string, and query_step compares it with the last key to start a query, wait for a pause
 * in typing or do nothing. The reply is copied out under the community's mutex and its items go to
 * draw_card, which also starts downloads, toggles a local colour or opens an item. The header runs
 * before the key is built, so an edit counts at once.
 */
#include "app/comunidade_explore.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "app/app.h"
#include "app/comunidade_cards.h"
#include "app/comunidade_detail.h"
#include "app/comunidade_preview.h"
#include "app/comunidade_publish.h"
#include "app/comunidade_textures.h"
#include "app/comunidade_update.h"
#include "app/gui.h"
#include "core/unicode.h"
#include "gfx/icons.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "game/detection.h"

namespace tl {

using nlohmann::json;

// Text that is not valid UTF-8 skips unicode_trim and comes back unchanged, blanks included.
static std::string trimmed(std::string_view s) {
  return is_valid_utf8(s) ? std::string(unicode_trim(s)) : std::string(s);
}

// Trimming here means that a blank typed before or after the search gives the same key and so no
// new query. A sort index above 2 is read as 2, which keeps the lookup inside the three choices.
std::string list_query_key(std::size_t sort, std::int64_t legend, std::string_view search, std::uint64_t page) {
  return fmt::format("{}|{}|{}|{}", kSortChoices[std::min<std::size_t>(sort, 2)].word, legend, trimmed(search), page);
}

// An unchanged key wins over the clock. The pause is measured from the last search edit, so a
// changed sort, legend or page starts at once unless the user has just been typing.
QueryStep query_step(const std::string& key, const std::string& last_key, double now, double search_edited_at) {
  if (key == last_key) return QueryStep::none;
  return now - search_edited_at > kSearchPause ? QueryStep::start : QueryStep::wait;
}

// Four columns: 192 wide plus a 16 gap, 212 high plus a 16 gap. Card 5 is column 1 of row 1, so
// its corner is x 430 and y + 228.
Rect card_rect(std::size_t i, float y) {
  float x = 222 + float(i % 4) * 208, top = y + float(i / 4) * 228;
  return {{x, top}, {x + 192, top + 212}};
}

// Rounds up to whole rows and counts the gap under the last one: 5 items take 2 rows, 456, and 0
// items take 0.
float grid_height(std::size_t n) { return float((n + 3) / 4) * 228; }

// The limit itself is already too old: at exactly 259200 seconds the badge is gone. An approval
// time ahead of the local clock gives a negative age and still counts as new.
bool is_new_item(std::int64_t approved, std::int64_t now_unix) { return now_unix - approved < kNewFor; }

const char* empty_list_text(std::string_view search, std::int64_t legend) {
  return trimmed(search).empty() && legend == 0 ? "Ainda não tem cor publicada. Que tal ser o primeiro? Aba CRIAR."
                                                : "Nenhuma cor com essa busca.";
}

// The page is counted from 0 but shown from 1: page 2 of 3 reads "página 3 de 3", with prev on and
// next off because 3 < 3 fails. A missing or negative count leaves at the early return, before the
// unsigned cast.
Paging list_paging(const json& reply, std::uint64_t page) {
  std::int64_t pages = json_i64(reply, "pages", 0);
  if (pages <= 1) return {};
  return {true, page > 0, page + 1 < std::uint64_t(pages), fmt::format("página {} de {}", page + 1, pages)};
}

namespace {

// Positions in the parsed colour array. kBody1VD goes to the image card, the other six fill the
// strip under the preview.
constexpr std::size_t kHair = 1, kBody1 = 5, kBody1VD = 7, kBody2 = 11, kSpecial = 17, kCloth = 23, kWeapon = 27;

// The context of one draw_explore_list call. It holds references, so it must not outlive that
// call; env is built once there and serves both the query and the cards' downloads.
struct Frame {
  App& app;
  Gui& gui;
  const Theme& theme;
  const PageView& view;
  CommunityEnv env;
};

void draw_card(Frame& f, const json& item, std::size_t i, float y, std::int64_t now_unix,
               const std::shared_ptr<const SkinsIndex>& index) {
  // An item whose colours do not parse draws nothing, but its index is still used up, so its slot
  // in the grid stays empty.
  auto colours = parse_palette_colours(item);
  if (!colours) return;
  CommunityUi& ui = f.app.community.ui;
  CommunityPageState& page = f.app.community.state;
  const Painter& p = f.view.painter;
  const Theme& theme = f.theme;
  std::int64_t id = json_i64(item, "id", 0);
  Rect card = card_rect(i, y);
  float x = card.min.x, top = card.min.y;

  // The button first: its click is not the card's.
  const LocalPalette* local = find_local_palette(ui.local_palettes, id);
  bool linked = local && std::find(ui.linked_ids.begin(), ui.linked_ids.end(), local->id) != ui.linked_ids.end();
  const char* label = !local ? "BAIXAR" : linked ? "LIGADA" : "USAR";
  // The right edge is fixed at x + 183 and the width follows the label, so a longer word grows the
  // button to the left.
  float bw = text_width(p.type(), label, TextWeight::w800, 11.2f, 0.61f) + 22;
  Rect button{{x + 183 - bw, top + 175}, {x + 183, top + 205}};
  // A linked colour has no button action here, so it gets an empty hit and a press on that spot
  // counts as one on the card.
  AreaHit bin = linked ? AreaHit{} : hit_area(f.view.ui, p, ui_id("com-card-b", id), button);
  AreaHit cin = hit_area(f.view.ui, p, ui_id("com-card", id), card);
  Canvas& canvas = p.canvas();
  // The button's hover counts as the card's too, so the card's highlight does not fade while the
  // pointer is over the button.
  float t = canvas.animations().animate(ui_id("com-card-h", id), cin.hovered || bin.hovered, 0.15f, Easing::cubic_out,
                                        canvas.now());
  float bt = canvas.animations().animate(ui_id("com-card-bh", id), bin.hovered, 0.15f, Easing::cubic_out, canvas.now());

  paint_rect(p, card, theme.panel_dark);
  Rect preview{{x, top}, {x + 192, top + 122}};
  // The preview has three sources in order: the local skin recoloured when the index knows the
  // item's legend, the server's first image when the item has previews, and otherwise the bare
  // palette. The bare palette also stands in while the recoloured texture is not there.
  std::optional<std::pair<std::int64_t, std::int64_t>> legend_skin;
  if (index) legend_skin = item_legend_id(index->rows, item);
  if (legend_skin) {
    auto tex = recoloured_preview(f.app, f.gui, *index, legend_skin->second, *colours, f.view.now);
    if (tex)
      draw_image_card(p.with_clip(preview), preview, (*colours)[kBody1VD], card_image(tex), theme.panel,
                      theme.panel_dark);
    else
      draw_palette_card(p, preview, *colours, std::nullopt, theme.panel, theme.panel_dark);
  } else if (json_i64(item, "previews", 0) > 0) {
    draw_palette_card(p.with_clip(preview), preview, *colours, card_image(start_preview_download(page, f.env, id, 0)),
                      theme.panel, theme.panel_dark);
  } else {
    draw_palette_card(p, preview, *colours, std::nullopt, theme.panel, theme.panel_dark);
  }
  // The item's own legend name wins when its legend id is not 0; otherwise the name comes from the
  // skins index, through the legend found for the preview.
  std::string badge;
  if (std::string ln = json_text(item, "legend_name"); !ln.empty() && json_i64(item, "legend", 0) != 0)
    badge = ln;
  else if (legend_skin)
    if (auto row = first_skin_of_legend(index->rows, legend_skin->first)) badge = row->legend_name;
  if (!badge.empty()) {
    float w = text_width(p.type(), badge, TextWeight::w800, 10.24f, 0.6f) + 14;
    Rect b{{x + 184 - w, top + 8}, {x + 184, top + 28}};
    paint_rect(p, b, Color{0, 0, 0, 170});
    paint_text(p, b.center(), {Anchor::hcenter, Anchor::vcenter}, badge, TextWeight::w800, 10.24f, kTextColor, 0.6f);
  }
  if (item.contains("approved") && item["approved"].is_number_integer() &&
      is_new_item(json_i64(item, "approved", 0), now_unix)) {
    float w = text_width(p.type(), "NOVA", TextWeight::w800, 10.24f, 0.6f) + 14;
    Rect b{{x + 8, top + 8}, {x + 8 + w, top + 28}};
    paint_rect(p, b, kGold);
    paint_text(p, b.center(), {Anchor::hcenter, Anchor::vcenter}, "NOVA", TextWeight::w800, 10.24f, kInk, 0.6f);
  }
  // Six bands of 32 cover the card's 192. The extra half point makes neighbours overlap, so no
  // seam shows between them.
  const std::size_t strip[6] = {kHair, kBody1, kBody2, kSpecial, kCloth, kWeapon};
  for (std::size_t j = 0; j < 6; ++j)
    paint_rect(p, {{x + float(j) * 32, top + 122}, {x + float(j) * 32 + 32.5f, top + 127}}, rgb((*colours)[strip[j]]));
  paint_galley(p, {x + 11, top + 134},
               *p.type().layout(text_job(json_text(item, "name"), TextWeight::w800, 14.08f, kTextColor, 0, 170,
                                         std::nullopt, 1)));
  paint_two_runs(p, {x + 11, top + 155}, "por ", TextWeight::w600, theme.muted, json_text(item, "author"),
                 TextWeight::w800, kTextColor, 11.52f, 0);
  paint_icon(p, "download", {{x + 11, top + 184}, {x + 23, top + 196}}, theme.muted);
  Rect dl = paint_text(p, {x + 27, top + 190}, {Anchor::left, Anchor::vcenter},
                       format_compact_count(json_i64(item, "downloads", 0)), TextWeight::w800, 11.52f, theme.muted, 0);
  // The heart and the likes start where the downloads text ended, and the likes are cut 6 short of
  // the button, whose left edge moves with its label.
  float r = dl.max.x;
  paint_heart(p, {{r + 9, top + 186}, {r + 19, top + 195}}, theme.muted);
  paint_text_cut(p, {r + 23, top + 190}, {Anchor::left, Anchor::vcenter},
                 format_compact_count(json_i64(item, "likes", 0)), TextWeight::w800, 11.52f, theme.muted, 0,
                 button.min.x - 6 - (r + 23));

  // The action button, drawn by hand: its primary look follows the card's hover.
  bool primary = !local && t > 0.5f;
  if (linked) {
    paint_rect_inner_outline(p, button, 2, theme.line);
  } else if (primary) {
    // t picks the filled look once the card's hover is past half way; bt then brightens the fill
    // by up to 12 percent under the pointer.
    paint_rect(p, button, mix_rgba(theme.accent_live, scale_rgb(theme.accent_live, 1.12f), bt));
  } else {
    paint_rect_inner_outline(p, button, 2, mix_rgba(theme.line, theme.accent_live, bt));
  }
  paint_text(p, button.center(), {Anchor::hcenter, Anchor::vcenter}, label, TextWeight::w800, 12.16f,
             linked ? theme.muted : primary ? theme.on_accent : kTextColor, 0.61f);
  paint_rect_inner_outline(p, card, t > 0.01f ? 2.0f : 1.0f, mix_rgba(theme.line, theme.accent_live, t));

  // The button is tested before the card, so one press cannot both act and open the item. Because
  // a linked colour has an empty hit, the toggle is reached just for a local colour that is not
  // linked yet.
  if (bin.clicked) {
    if (local)
      toggle_local_colour(f.app, local->id, true, f.view.now);
    else
      start_palette_download(page, f.env, item, is_game_running());
  } else if (cin.clicked) {
    ui.open_item_id = id;
    ui.detail_view = 0;
    ui.report_menu_open = false;
  }
}

void message_box(const Painter& p, float y, const Theme& theme) {
  paint_rect(p, {{222, y}, {1038, y + 64}}, theme.panel_dark);
  paint_rect_inner_outline(p, {{222, y}, {1038, y + 64}}, 1, theme.line);
}

}  // namespace

float draw_explore_list(App& app, Gui& gui, const Theme& theme, const PageView& view, float y0) {
  Frame f{app, gui, theme, view, community_env(app, gui)};
  CommunityUi& ui = app.community.ui;
  CommunityPageState& page = app.community.state;
  const Painter& p = view.painter;
  ImGuiContext& imgui = view.ui;

  // Header row.
  std::string search = page.search_text;
  // The field edits a copy, and comparing it with page.search_text afterwards is how a change is
  // noticed.
  text_field(imgui, p, theme, "com-q", {{222, y0}, {422, y0 + 32}}, 20, search, 40, false, "Buscar cor ou autor");
  {
    Painter::Draw d(p);
    d->AddCircle({238, y0 + 14.5f}, 5, p.tint(theme.muted).packed(), 16, 1.6f);
    d->AddLine({241.6f, y0 + 18.1f}, {245, y0 + 21.5f}, p.tint(theme.muted).packed(), 1.8f);
  }
  // A new search goes back to the first page, since the old page number may not exist in the new
  // result. The time stamp is what query_step measures its pause from.
  if (search != page.search_text) {
    page.search_text = search;
    ui.search_edited_at = view.now;
    page.list_page = 0;
  }
  std::string_view sorts[3] = {kSortChoices[0].label, kSortChoices[1].label, kSortChoices[2].label};
  auto sort = segmented_chooser(imgui, p, theme, "com-sort", 434, y0 + 1, sorts, page.list_sort, true, false);
  if (sort.clicked && sort.index != page.list_sort) {
    page.list_sort = sort.index;
    page.list_page = 0;
  }
  std::string filter = "LEGEND: " + legend_name_from_info(*page.community, page.legend_filter);
  float fx = 434 + sort.width + 12;
  float fw = text_width(p.type(), filter, TextWeight::w800, 11.52f, 0.46f) + 44;
  Rect fr{{fx, y0 + 1}, {fx + fw, y0 + 31}};
  AreaHit fin = hit_area(imgui, p, ui_id("com-leg"), fr);
  paint_rect_inner_outline(p, fr, 2, ui.legend_picker_open || fin.hovered ? theme.accent_live : theme.line);
  paint_text(p, {fx + 14, fr.center().y}, {Anchor::left, Anchor::vcenter}, filter, TextWeight::w800, 11.52f,
             kTextColor, 0.46f);
  // The sign of d flips the triangle: at 2.5 the tip lies below the base and points down, at -2.5
  // it points up.
  float c = fr.max.x - 16, m = fr.center().y, d = ui.legend_picker_open ? -2.5f : 2.5f;
  paint_triangle(p, {c - 4, m - d}, {c + 4, m - d}, {c, m + d}, kTextColor);
  if (fin.clicked) ui.legend_picker_open = !ui.legend_picker_open;
  float y = y0 + 48;
  if (ui.legend_picker_open) {
    auto pick = draw_legend_picker(*page.community, imgui, p, theme, "com-leg-pick", y - 6, 816, 6, page.legend_filter,
                                   true);
    if (pick.clicked) {
      page.legend_filter = pick.legend;
      page.list_page = 0;
      ui.legend_picker_open = false;
    }
    y += pick.height + 8;
  }

  // The query for this key.
  std::string key = list_query_key(page.list_sort, page.legend_filter, page.search_text, page.list_page);
  switch (query_step(key, page.list_query_key, view.now, ui.search_edited_at)) {
    case QueryStep::start: start_list_query(page, f.env); break;
    // With no further input nothing else may cause a frame, and the query would stay pending after
    // the typing stops.
    case QueryStep::wait: gui.request_repaint_after(0.12); break;
    case QueryStep::none: break;
  }

  std::optional<Result<json>> list;
  {
    // The lock covers the copy alone; the drawing below works on the frame's own copy and does not
    // hold up other users of the mutex.
    std::lock_guard lock(page.community->mu);
    list = page.community->list;
  }
  if (!list) {
    paint_text(p, {222, y + 10}, {}, "Carregando as cores…", TextWeight::w700, 13.6f, theme.muted, 0);
    return y + 40;
  }
  if (!*list) {
    message_box(p, y, theme);
    float mid = y + 32;
    paint_text(p, {238, mid - 9}, {Anchor::left, Anchor::vcenter}, list->error(), TextWeight::w800, 13.6f, kTextColor,
               0);
    paint_text(p, {238, mid + 11}, {Anchor::left, Anchor::vcenter}, "A lista volta quando o servidor responder.",
               TextWeight::w600, 12, theme.muted, 0);
    // Calls the query directly instead of through query_step, so a retry needs neither a changed
    // key nor the typing pause.
    if (accent_button(imgui, p, theme, "com-retry", {{892, mid - 16}, {1022, mid + 16}}, "TENTAR DE NOVO",
                      ButtonVariant::secondary))
      start_list_query(page, f.env);
    return y + 64;
  }
  const json& reply = **list;
  // A reply that is not an object, or has no "items" array, is treated like an empty list.
  const json* items = reply.is_object() && reply.contains("items") && reply["items"].is_array() ? &reply["items"]
                                                                                                : nullptr;
  if (!items || items->empty()) {
    message_box(p, y, theme);
    paint_text(p, {238, y + 32}, {Anchor::left, Anchor::vcenter}, empty_list_text(page.search_text, page.legend_filter),
               TextWeight::w700, 13.6f, theme.muted, 0);
    return y + 64;
  }
  auto index = current_skins_index(app);
  auto now_unix = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  for (std::size_t i = 0; i < items->size(); ++i) draw_card(f, (*items)[i], i, y, now_unix, index);
  float bottom = y + grid_height(items->size());
  Paging paging = list_paging(reply, page.list_page);
  if (paging.shown) {
    paint_text(p, {630, bottom + 16}, {Anchor::hcenter, Anchor::vcenter}, paging.text, TextWeight::w700, 12.8f,
               theme.muted, 0);
    // Testing paging.prev again after the button keeps page 0 from being decremented, whatever the
    // inactive button reports. The next button is guarded likewise against running past the last
    // page.
    if (accent_button(imgui, p, theme, "com-prev", {{222, bottom}, {342, bottom + 32}}, "ANTERIOR",
                      paging.prev ? ButtonVariant::secondary : ButtonVariant::inactive) &&
        paging.prev)
      --page.list_page;
    if (accent_button(imgui, p, theme, "com-next", {{918, bottom}, {1038, bottom + 32}}, "PRÓXIMA",
                      paging.next ? ButtonVariant::secondary : ButtonVariant::inactive) &&
        paging.next)
      ++page.list_page;
    bottom += 44;
  }
  return bottom;
}

}  // namespace tl
