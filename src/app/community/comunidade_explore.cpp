/*
 * Draws the published colours as a grid of cards, with a header row above and a pager below, and
 * turns clicks into ExploreAction values. draw_explore_list makes one Frame per call; draw_list
 * and draw_card read the page and ui state through it and push what was clicked into its actions.
 * Those actions run only once the drawing is done, while header and pager edits go straight into
 * the page state. That state is turned into a query key, and a changed key is what asks the server
 * for a new list. The reply is copied out under the community lock, so cards are drawn without
 * holding it.
 */
#include "app/community/comunidade_explore.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"
#include "app/community/comunidade_cards.h"
#include "app/community/comunidade_detail.h"
#include "app/community/comunidade_preview.h"
#include "app/community/comunidade_publish.h"
#include "app/community/comunidade_textures.h"
#include "app/community/comunidade_update.h"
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

// The grid and its cards, in window points: four cards of 192 × 212 a row,
// 16 apart; a card's parts from its top-left corner.
namespace grid {
// Four cards and three gaps make a row 4 × 192 + 3 × 16 = 816 points wide.
inline constexpr std::size_t kColumns = 4;
inline constexpr float kCardWidth = 192, kCardHeight = 212, kGap = 16;
inline constexpr float kStepX = kCardWidth + kGap, kStepY = kCardHeight + kGap;  // 208, 228
// The strip's six cells of 32 fill the 192 of the card; each cell is drawn half a point wider, so
// neighbours overlap instead of leaving a seam.
inline constexpr float kPreviewHeight = 122, kStripHeight = 5, kStripCell = 32, kStripOverlap = 0.5f;
inline constexpr float kTextX = 11, kNameTop = 134, kNameWrap = 170, kAuthorTop = 155;
inline constexpr float kCountsMid = 190, kIconTop = 184, kIconSize = 12, kCountX = 27;
// The button hangs from its right edge and its middle, (175 + 205) / 2 = 190, is kCountsMid, so
// the label and the counts share a line.
inline constexpr float kButtonRight = 183, kButtonTop = 175, kButtonBottom = 205, kButtonPad = 22;
inline constexpr float kBadgeInset = 8, kBadgeHeight = 20, kBadgePad = 14;
}  // namespace grid

// Text that is not valid UTF-8 comes back untrimmed; unicode_trim is given valid text only.
static std::string trimmed(std::string_view s) {
  return is_valid_utf8(s) ? std::string(unicode_trim(s)) : std::string(s);
}

// The search is trimmed here so that a space typed at either end leaves the key unchanged and
// starts no query. A sort above 2 is read as the last choice, which keeps the table lookup in
// range.
std::string list_query_key(std::size_t sort, std::int64_t legend, std::string_view search, std::uint64_t page) {
  return fmt::format("{}|{}|{}|{}", kSortChoices[std::min<std::size_t>(sort, 2)].word, legend, trimmed(search), page);
}

// Cards fill left to right, then down: i = 5 is column 1 of row 1, so it starts 208 right of the
// column's left edge and 228 below y.
Rect card_rect(std::size_t i, float y) {
  using namespace grid;
  float x = page_area::kColumnLeft + float(i % kColumns) * kStepX, top = y + float(i / kColumns) * kStepY;
  return {{x, top}, {x + kCardWidth, top + kCardHeight}};
}

// Rounds up to whole rows and counts the gap under the last one: 5 items make 2 rows, 456 high,
// and 0 items make 0.
float grid_height(std::size_t n) { return float((n + grid::kColumns - 1) / grid::kColumns) * grid::kStepY; }

// An item exactly 259200 seconds old is no longer new. An approval time ahead of this PC's clock
// gives a negative age and counts as new.
bool is_new_item(std::int64_t approved, std::int64_t now_unix) { return now_unix - approved < kNewFor; }

// The invitation to publish shows only when nothing narrows the list; a search of spaces alone
// counts as no search, as it does in the query key.
const char* empty_list_text(std::string_view search, std::int64_t legend) {
  return trimmed(search).empty() && legend == 0 ? "Ainda não tem cor publicada. Que tal ser o primeiro? Aba CRIAR."
                                                : "Nenhuma cor com essa busca.";
}

// The item's server id finds the local copy, but links are kept by local id, so the second lookup
// uses local->id. Without a copy local_id stays empty, and card_action does not read it for that
// kind.
CardButton card_button(const CommunityUi& ui, std::int64_t id) {
  const LocalPalette* local = find_local_palette(ui.local_palettes, id);
  if (!local) return {CardButton::get, ""};
  bool linked = std::find(ui.linked_ids.begin(), ui.linked_ids.end(), local->id) != ui.linked_ids.end();
  return {linked ? CardButton::linked : CardButton::use, local->id};
}

// The switch has no default, so a compiler can warn about a kind without a label; the last return
// serves values outside the enum.
const char* card_button_label(CardButton::Kind kind) {
  switch (kind) {
    case CardButton::get: return "BAIXAR";
    case CardButton::linked: return "LIGADA";
    case CardButton::use: return "USAR";
  }
  return "";
}

// Every kind but `use` ends in Download, so on_button must not be true for a linked card.
// draw_card keeps to this by giving that button no hit area.
ExploreAction card_action(const CardButton& button, const json& item, bool on_button) {
  if (!on_button) return explore_action::Open{json_i64(item, "id", 0)};
  if (button.kind == CardButton::use) return explore_action::Use{button.local_id};
  return explore_action::Download{item};
}

// A missing, zero or negative "pages" takes the first branch and shows no pager, so the cast to
// unsigned only ever gets 2 or more.
Paging list_paging(const json& reply, std::uint64_t page) {
  std::int64_t pages = json_i64(reply, "pages", 0);
  return pages <= 1 ? Paging{} : paging_of(page, std::uint64_t(pages));
}

namespace {

constexpr SearchBarLayout kSearchBar{422, 14.5f, 7};

// Indices into a palette's colours. kBody1VD is the colour handed to the recoloured preview card;
// the other six fill the strip below the preview.
constexpr std::size_t kHair = 1, kBody1 = 5, kBody1VD = 7, kBody2 = 11, kSpecial = 17, kCloth = 23, kWeapon = 27;

// Lives for one draw_explore_list call and holds references to its arguments, so it must not be
// kept beyond that frame.
struct Frame {
  App& app;
  Gui& gui;
  const Theme& theme;
  const PageView& view;
  CommunityEnv env;
  std::vector<ExploreAction> actions;  // what was clicked, applied after drawing
};

void draw_card(Frame& f, const json& item, std::size_t i, float y, std::int64_t now_unix,
               const std::shared_ptr<const SkinsIndex>& index) {
  // An item whose colours can't be read draws nothing, yet its index stays used: the cell is left
  // empty and later cards don't move up.
  auto colours = parse_palette_colours(item);
  if (!colours) return;
  CommunityUi& ui = f.app.community.ui;
  CommunityPageState& page = f.app.community.state;
  const Painter& p = f.view.painter;
  const Theme& theme = f.theme;
  std::int64_t id = json_i64(item, "id", 0);
  Rect card = card_rect(i, y);
  float x = card.min.x, top = card.min.y;
  using namespace grid;

  // The button first: its click is not the card's.
  const CardButton action = card_button(ui, id);
  const bool linked = action.kind == CardButton::linked;
  const char* label = card_button_label(action.kind);
  // The width follows the label and grows leftwards from the fixed right edge. The resulting
  // button.min.x also limits the likes count further down.
  float bw = text_width(p.type(), label, TextWeight::w800, 11.2f, 0.61f) + kButtonPad;
  Rect button{{x + kButtonRight - bw, top + kButtonTop}, {x + kButtonRight, top + kButtonBottom}};
  // A linked button gets an empty hit, so it neither hovers nor clicks; a click there falls to the
  // card below and opens the detail view.
  AreaHit bin = linked ? AreaHit{} : hit_area(f.view.ui, p, ui_id("com-card-b", id), button);
  AreaHit cin = hit_area(f.view.ui, p, ui_id("com-card", id), card);
  Canvas& canvas = p.canvas();
  // Hovering the button counts as hovering the card, so the card's highlight doesn't drop when the
  // pointer moves onto it. The animation ids carry the item's id, which keeps each card's fade its
  // own.
  float t = canvas.animations().animate(ui_id("com-card-h", id), cin.hovered || bin.hovered, 0.15f, Easing::cubic_out,
                                        canvas.now());
  float bt = canvas.animations().animate(ui_id("com-card-bh", id), bin.hovered, 0.15f, Easing::cubic_out, canvas.now());

  paint_rect(p, card, theme.panel_dark);
  Rect preview{{x, top}, {x + kCardWidth, top + kPreviewHeight}};
  std::optional<std::pair<std::int64_t, std::int64_t>> legend_skin;
  // With a null index legend_skin stays empty, and the choice below moves on to the server's
  // preview or the bare palette.
  if (index) legend_skin = item_legend_id(index->rows, item);
  if (legend_skin) {
    // While there is no recoloured texture the bare palette is drawn; the server's preview is not
    // tried for an item with a known legend.
    auto tex = recoloured_preview(f.app, f.gui, *index, legend_skin->second, *colours, f.view.now);
    if (tex)
      draw_image_card(p.with_clip(preview), preview, (*colours)[kBody1VD], card_image(tex), theme.panel,
                      theme.panel_dark);
    else
      draw_palette_card(p, preview, *colours, std::nullopt, theme.panel, theme.panel_dark);
  } else if (json_i64(item, "previews", 0) > 0) {
    draw_palette_card(p.with_clip(preview), preview, *colours, card_image(preview_texture(page, id, 0)),
                      theme.panel, theme.panel_dark);
  } else {
    draw_palette_card(p, preview, *colours, std::nullopt, theme.panel, theme.panel_dark);
  }
  // The item's own legend name wins, provided its legend id isn't 0. Otherwise the name comes from
  // the index, through the legend that item_legend_id found; with neither, no badge is drawn.
  std::string badge;
  if (std::string ln = json_text(item, "legend_name"); !ln.empty() && json_i64(item, "legend", 0) != 0)
    badge = ln;
  else if (legend_skin)
    if (auto row = first_skin_of_legend(index->rows, legend_skin->first)) badge = row->legend_name;
  if (!badge.empty()) {
    float w = text_width(p.type(), badge, TextWeight::w800, 10.24f, 0.6f) + kBadgePad;
    const float right = x + (kCardWidth - kBadgeInset);
    Rect b{{right - w, top + kBadgeInset}, {right, top + (kBadgeInset + kBadgeHeight)}};
    paint_rect(p, b, Color{0, 0, 0, 170});
    paint_text(p, b.center(), {Anchor::hcenter, Anchor::vcenter}, badge, TextWeight::w800, 10.24f, kTextColor, 0.6f);
  }
  // This badge hangs from the left corner and the legend's from the right, so a card can carry
  // both. An item without an integer "approved" gets none.
  if (item.contains("approved") && item["approved"].is_number_integer() &&
      is_new_item(json_i64(item, "approved", 0), now_unix)) {
    float w = text_width(p.type(), "NOVA", TextWeight::w800, 10.24f, 0.6f) + kBadgePad;
    Rect b{{x + kBadgeInset, top + kBadgeInset}, {x + kBadgeInset + w, top + (kBadgeInset + kBadgeHeight)}};
    paint_rect(p, b, kGold);
    paint_text(p, b.center(), {Anchor::hcenter, Anchor::vcenter}, "NOVA", TextWeight::w800, 10.24f, kInk, 0.6f);
  }
  // Cell j starts at x + 32j: the third one, j = 2, runs from x + 64 to x + 96.5.
  const std::size_t strip[6] = {kHair, kBody1, kBody2, kSpecial, kCloth, kWeapon};
  for (std::size_t j = 0; j < 6; ++j)
    paint_rect(p,
               {{x + float(j) * kStripCell, top + kPreviewHeight},
                {x + float(j) * kStripCell + (kStripCell + kStripOverlap), top + (kPreviewHeight + kStripHeight)}},
               rgb((*colours)[strip[j]]));
  paint_galley(p, {x + kTextX, top + kNameTop},
               *p.type().layout(text_job(json_text(item, "name"), TextWeight::w800, 14.08f, kTextColor, 0, kNameWrap,
                                         std::nullopt, 1)));
  paint_two_runs(p, {x + kTextX, top + kAuthorTop}, "por ", TextWeight::w600, theme.muted, json_text(item, "author"),
                 TextWeight::w800, kTextColor, 11.52f, 0);
  paint_icon(p, "download", {{x + kTextX, top + kIconTop}, {x + (kTextX + kIconSize), top + (kIconTop + kIconSize)}},
             theme.muted);
  // The rectangle of the painted count is kept, because the heart and the likes are placed from
  // its right edge and shift with the number's width.
  Rect dl = paint_text(p, {x + kCountX, top + kCountsMid}, {Anchor::left, Anchor::vcenter},
                       format_compact_count(json_i64(item, "downloads", 0)), TextWeight::w800, 11.52f, theme.muted, 0);
  float r = dl.max.x;
  paint_heart(p, {{r + 9, top + 186}, {r + 19, top + 195}}, theme.muted);
  // The likes are cut 6 points before the button. With r at x + 60 and the button starting at x +
  // 110, 110 - 6 - 83 leaves 21 points.
  paint_text_cut(p, {r + 23, top + kCountsMid}, {Anchor::left, Anchor::vcenter},
                 format_compact_count(json_i64(item, "likes", 0)), TextWeight::w800, 11.52f, theme.muted, 0,
                 button.min.x - 6 - (r + 23));

  // The action button, drawn by hand: its primary look follows the card's hover.
  bool primary = action.kind == CardButton::get && t > 0.5f;
  if (linked) {
    paint_rect_inner_outline(p, button, 2, theme.line);
  } else if (primary) {
    paint_rect(p, button, mix_rgba(theme.accent_live, scale_rgb(theme.accent_live, 1.12f), bt));
  } else {
    paint_rect_inner_outline(p, button, 2, mix_rgba(theme.line, theme.accent_live, bt));
  }
  paint_text(p, button.center(), {Anchor::hcenter, Anchor::vcenter}, label, TextWeight::w800, 12.16f,
             linked ? theme.muted : primary ? theme.on_accent : kTextColor, 0.61f);
  // The outline thickens at the very start of the fade and only its colour blends gradually.
  paint_rect_inner_outline(p, card, t > 0.01f ? 2.0f : 1.0f, mix_rgba(theme.line, theme.accent_live, t));

  // One push per card at most. Passing bin.clicked lets the button's meaning win over the card's.
  if (bin.clicked || cin.clicked) f.actions.push_back(card_action(action, item, bin.clicked));
}

// The list's own rows above and below the grid.
namespace pa = page_area;
constexpr float kListTop = 48;                   // below the header row's top
constexpr float kBoxHeight = 64, kBoxText = pa::kColumnLeft + 16;
constexpr float kFilterGap = 12, kFilterPad = 44, kFilterTextX = 14, kChevronX = 16;
constexpr float kRetryLeft = 892, kRetryRight = 1022;  // TENTAR DE NOVO, 32 high on the box's middle
constexpr std::size_t kPickerColumns = 6;

// Paints only the frame; the error and the empty list put their own text and button inside,
// measured from the same y and kBoxHeight.
void message_box(const Painter& p, float y, const Theme& theme) {
  paint_rect(p, {{pa::kColumnLeft, y}, {pa::kColumnRight, y + kBoxHeight}}, theme.panel_dark);
  paint_rect_inner_outline(p, {{pa::kColumnLeft, y}, {pa::kColumnRight, y + kBoxHeight}}, 1, theme.line);
}

// The header, the list's state and the grid; what was clicked goes to f.actions.
float draw_list(Frame& f, float y0) {
  // Every return below gives the bottom of what was drawn: the loading line, a message box, or the
  // grid with its pager.
  App& app = f.app;
  Gui& gui = f.gui;
  const Theme& theme = f.theme;
  const PageView& view = f.view;
  CommunityUi& ui = app.community.ui;
  CommunityPageState& page = app.community.state;
  const Painter& p = view.painter;
  ImGuiContext& imgui = view.ui;

  // Header row.
  std::string_view sorts[3] = {kSortChoices[0].label, kSortChoices[1].label, kSortChoices[2].label};
  const SearchBar bar = draw_search_bar(imgui, p, theme, "com", kSearchBar, y0, page.search_text,
                                        "Buscar cor ou autor", sorts, page.list_sort);
  // Every change of search, sort or legend goes back to page 0, since the old page number may not
  // exist in the new result. The edit time is what query_step weighs before it lets a query start.
  if (bar.search_changed) {
    ui.search_edited_at = view.now;
    page.list_page = 0;
  }
  // Choosing the sort already in use is ignored, so it doesn't throw the player back to the first
  // page.
  if (bar.sort_clicked && bar.sort != page.list_sort) {
    page.list_sort = bar.sort;
    page.list_page = 0;
  }
  std::string filter = "LEGEND: " + legend_name_from_info(*page.community, page.legend_filter);
  float fx = bar.sort_right + kFilterGap;
  // The chip is as wide as its text plus 44, which leaves room for the inset on the left and the
  // chevron on the right.
  float fw = text_width(p.type(), filter, TextWeight::w800, 11.52f, 0.46f) + kFilterPad;
  Rect fr{{fx, y0 + 1}, {fx + fw, y0 + 31}};  // as high as the sort chooser
  AreaHit fin = hit_area(imgui, p, ui_id("com-leg"), fr);
  paint_rect_inner_outline(p, fr, 2, ui.legend_picker_open || fin.hovered ? theme.accent_live : theme.line);
  paint_text(p, {fx + kFilterTextX, fr.center().y}, {Anchor::left, Anchor::vcenter}, filter, TextWeight::w800, 11.52f,
             kTextColor, 0.46f);
  // The sign of d turns the triangle over: closed, its tip lies 2.5 below the middle; open, 2.5
  // above.
  float c = fr.max.x - kChevronX, m = fr.center().y, d = ui.legend_picker_open ? -2.5f : 2.5f;
  paint_triangle(p, {c - 4, m - d}, {c + 4, m - d}, {c, m + d}, kTextColor);
  if (fin.clicked) ui.legend_picker_open = !ui.legend_picker_open;
  float y = y0 + kListTop;
  if (ui.legend_picker_open) {
    // An open picker pushes the list down by its height plus 8. On the frame of a pick that space
    // is still counted, and the list moves back up on the next one.
    auto pick = draw_legend_picker(*page.community, imgui, p, theme, "com-leg-pick", y - 6, pa::kColumnWidth,
                                   kPickerColumns, page.legend_filter, true);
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
    case QueryStep::start: f.actions.emplace_back(std::in_place_type<explore_action::Query>); break;
    // Without input nothing would redraw the window, so a repaint is requested to test the waiting
    // key again.
    case QueryStep::wait: gui.request_repaint_after(kSearchPoll); break;
    case QueryStep::none: break;
  }

  std::optional<Result<json>> list;
  {
    // Copied under the lock, which is released before any drawing. Empty means no answer yet, an
    // error means the query failed, and a value is the reply.
    std::lock_guard lock(page.community->mu);
    list = page.community->list;
  }
  if (!list) {
    paint_text(p, {pa::kColumnLeft, y + 10}, {}, "Carregando as cores…", TextWeight::w700, 13.6f, theme.muted, 0);
    return y + 40;
  }
  if (!*list) {
    message_box(p, y, theme);
    float mid = y + kBoxHeight / 2;
    paint_text(p, {kBoxText, mid - 9}, {Anchor::left, Anchor::vcenter}, list->error(), TextWeight::w800, 13.6f,
               kTextColor, 0);
    paint_text(p, {kBoxText, mid + 11}, {Anchor::left, Anchor::vcenter}, "A lista volta quando o servidor responder.",
               TextWeight::w600, 12, theme.muted, 0);
    // The retry queues the query directly: the key hasn't changed, so query_step can't be counted
    // on to start one.
    if (accent_button(imgui, p, theme, "com-retry", {{kRetryLeft, mid - 16}, {kRetryRight, mid + 16}}, "TENTAR DE NOVO",
                      ButtonVariant::secondary))
      f.actions.emplace_back(std::in_place_type<explore_action::Query>);
    return y + kBoxHeight;
  }
  const json& reply = **list;
  // A reply of the wrong shape gives a null pointer and is shown as an empty list.
  const json* items = reply.is_object() && reply.contains("items") && reply["items"].is_array() ? &reply["items"]
                                                                                                : nullptr;
  if (!items || items->empty()) {
    message_box(p, y, theme);
    paint_text(p, {kBoxText, y + kBoxHeight / 2}, {Anchor::left, Anchor::vcenter},
               empty_list_text(page.search_text, page.legend_filter), TextWeight::w700, 13.6f, theme.muted, 0);
    return y + kBoxHeight;
  }
  // The index and the clock are read once, so all cards of a frame are judged against the same
  // values.
  auto index = current_skins_index(app);
  auto now_unix = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  for (std::size_t i = 0; i < items->size(); ++i) draw_card(f, (*items)[i], i, y, now_unix, index);
  // Counts all items, including those draw_card skipped, because these keep their cells.
  float bottom = y + grid_height(items->size());
  Paging paging = list_paging(reply, page.list_page);
  if (paging.shown) {
    int step = draw_pager(imgui, p, theme, "com", bottom, paging);
    // list_page is unsigned, so this relies on draw_pager reporting no step back on page 0. The
    // new number changes the key, which brings in the other page.
    if (step < 0) --page.list_page;
    if (step > 0) ++page.list_page;
    bottom += kPagerHeight;
  }
  return bottom;
}

}  // namespace

void apply_explore_action(App& app, const CommunityEnv& env, double now, const ExploreAction& action) {
  CommunityUi& ui = app.community.ui;
  CommunityPageState& page = app.community.state;
  // The last branch takes whatever is left, today Open; a new kind of action needs a branch of its
  // own before it.
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, explore_action::Query>) {
          start_list_query(page, env);
        } else if constexpr (std::is_same_v<T, explore_action::Download>) {
          // The game's state is read when the click is applied, not when the card was drawn.
          start_palette_download(page, env, a.item, is_game_running());
        } else if constexpr (std::is_same_v<T, explore_action::Use>) {
          toggle_local_colour(app, a.local_id, true, now);
        } else {
          // The view index and the report menu are reset with the id, so nothing from the item
          // opened before carries over.
          ui.open_item_id = a.id;
          ui.detail_view = 0;
          ui.report_menu_open = false;
        }
      },
      action);
}

float draw_explore_list(App& app, Gui& gui, const Theme& theme, const PageView& view, float y0) {
  // The environment is built once, and the query, download and other actions of this frame share
  // it.
  Frame f{app, gui, theme, view, community_env(app, gui), {}};
  const float bottom = draw_list(f, y0);
  // Run after the last card, since an action can change the linked ids and other state that the
  // cards are drawn from.
  for (const ExploreAction& a : f.actions) apply_explore_action(app, f.env, view.now, a);
  return bottom;
}

}  // namespace tl
