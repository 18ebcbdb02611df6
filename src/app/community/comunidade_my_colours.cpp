/*
 * Draws the player's own colours: a box with the linked count, the palettes on this PC, and the
 * items published from the account. draw_my_colours copies the account reply and the item map
 * under the community lock, then stacks the sections, each starting from the y the one before
 * returned. The sections only queue actions; these run after drawing, because deleting or linking
 * changes the lists being walked. Both kinds of delete take two clicks and share one armed key, so
 * at most one button asks for confirmation at a time.
 */
#include "app/community/comunidade_my_colours.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include <fmt/format.h>

#include "app/app.h"
#include "app/community/comunidade_cards.h"
#include "app/community/comunidade_detail.h"
#include "app/community/comunidade_editor.h"
#include "app/community/comunidade_textures.h"
#include "app/community/comunidade_update.h"
#include "app/gui.h"
#include "comunidade/store.h"
#include "core/paths.h"
#include "core/unicode.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "platform/shell.h"
#include "platform/thread.h"

namespace tl {

namespace fs = std::filesystem;
using nlohmann::json;

// Counts linked ids that still have a palette here, so a link whose file is gone doesn't inflate
// the number: links a, b, x with palettes a, b, c give 2.
std::size_t linked_count(const std::vector<LocalPalette>& local, const std::vector<std::string>& linked) {
  return std::size_t(std::count_if(linked.begin(), linked.end(), [&](const std::string& id) {
    return std::any_of(local.begin(), local.end(), [&](const LocalPalette& p) { return p.id == id; });
  }));
}

// True only when the server's version is strictly higher, such as 3 against a local 2. An item not
// in the map, or one without an integer version, counts as not newer.
static bool newer_on_server(const LocalPalette& p, const std::map<std::int64_t, json>& items) {
  auto it = items.find(p.mod);
  if (it == items.end() || !it->second.is_object() || !it->second.contains("version")) return false;
  const json& v = it->second["version"];
  return v.is_number_integer() && v.get<std::int64_t>() > p.version;
}

LocalLine local_second_line(const LocalPalette& p, const std::map<std::int64_t, json>& items,
                            const std::optional<json>& account) {
  // Any source but "baixada" is treated as the player's own. Such a line never sets the newer
  // flag, so these rows get no ATUALIZAR button.
  if (p.source != "baixada") {
    // The review status is known only for a palette with a positive mod that the account reply
    // also lists; otherwise the plain text below is used.
    if (p.mod >= 1 && account && account->contains("items") && (*account)["items"].is_array()) {
      for (const auto& item : (*account)["items"]) {
        // A matching item without a text label is passed over like a different one, which ends in
        // the plain text.
        if (json_i64(item, "id", 0) != p.mod || !item.contains("status_label") || !item["status_label"].is_string())
          continue;
        std::string label = item["status_label"].get<std::string>();
        label = unicode_lower(label);
        return {"feita por você  ·  " + label};
      }
    }
    return {"feita por você"};
  }
  // The flag makes local_section add the "nova versão" run and the ATUALIZAR button; the text here
  // leaves that part out.
  if (newer_on_server(p, items)) return {"por " + p.author, true};
  return {"baixada  ·  por " + p.author};
}

// The first colour is the chip's text, the second its fill. A status not named here gets the
// neutral pair, so a new one from the server still draws.
std::pair<Color, Color> status_colours(std::string_view status, const Theme& theme) {
  if (status == "pending") return {kInk, kGold};
  if (status == "approved") return {kOnline, mix_rgb(kOnline, 0.18f, theme.panel_dark)};
  if (status == "rejected" || status == "hidden") return {kDanger, mix_rgb(kDanger, 0.16f, theme.panel_dark)};
  return {theme.muted, theme.panel};
}

std::string published_detail(const json& item) {
  std::string status = json_text(item, "status");
  if (status == "approved") {
    // Negative counts become 0 before the cast; -1 would otherwise turn into 18446744073709551615.
    auto n = [](std::int64_t v) { return std::uint64_t(std::max<std::int64_t>(0, v)); };
    return format_count_noun(n(json_i64(item, "downloads", 0)), "download", "downloads", format_compact_count) +
           "  ·  " + format_count_noun(n(json_i64(item, "likes", 0)), "curtida", "curtidas", format_compact_count);
  }
  if (status == "rejected") {
    // A rejection without a note still gets a reason, so "Motivo:" never stands alone.
    std::string note = json_text(item, "note");
    return "Motivo: " + (note.empty() ? std::string("Um admin recusou essa cor.") : note);
  }
  if (status == "hidden") return "Suspensa por denúncias até um admin olhar.";
  if (status == "pending") {
    std::string date = format_date_brt(json_i64(item, "updated", 0));
    // Cuts the text at its last space to drop the final part. Without a space rfind gives npos and
    // the whole text stays.
    return "Enviada em " + date.substr(0, date.rfind(' ')) + ". Ainda não está publicada.";
  }
  // An unknown status has no detail line; its chip still shows it.
  return "";
}

std::string delete_local_palette(CommunityUi& ui, const fs::path& storage, const LocalPalette& p) {
  // Disarmed before anything can fail, so a failed delete has to be confirmed again. The scan time
  // is cleared here too, on success and failure alike.
  ui.delete_armed.reset();
  ui.last_store_scan = 0;
  // Unlinking comes first: if it fails the file is left alone, and the linked list never names a
  // palette that was already erased.
  if (auto unlinked = set_palette_linked(storage, p.id, false); !unlinked) return "Não apagou: " + unlinked.error();
  fs::path file = storage / "comunidade" / "cores" / (p.id + ".json");
  std::error_code ec;
  // Only a real error is reported. A file that is already gone, even one that vanished between the
  // two calls, counts as deleted.
  if (fs::is_regular_file(file, ec) && !fs::remove(file, ec) && ec) return "Não apagou: " + ec.message();
  return "\"" + p.name + "\" apagada deste PC.";
}

// Prefers the player's own local palette for this item, which keeps its local id in the editor;
// failing that, it starts from the colours the server sent. The editor's mod ends up as the item's
// id in both cases. False means the colours couldn't be read, and the editor is then untouched.
bool open_new_version(CommunityUi& ui, const json& item) {
  std::int64_t id = json_i64(item, "id", 0);
  for (const auto& p : ui.local_palettes) {
    // Only a "criada" palette will do: a downloaded copy of the same item is passed over in favour
    // of the server's colours.
    if (p.source == "criada" && p.mod == id) {
      open_palette_in_editor(ui, p.id, p.name, p.colours, id, p.legend);
      ui.editor.mod = id;
      return true;
    }
  }
  auto colours = parse_palette_colours(item);
  if (!colours) return false;
  open_palette_in_editor(ui, "", json_text(item, "name"), *colours, id, json_i64(item, "legend", 0));
  ui.editor.mod = id;
  return true;
}

namespace {

// Indices into a palette's colours for the six swatches of a local row. They are the slots the
// EXPLORAR card strip uses, in another order.
constexpr std::size_t kBaseOrder[6] = {5, 11, 17, 1, 23, 27};

void panel(const Painter& p, const Rect& r, const Theme& theme) {
  paint_rect(p, r, theme.panel_dark);
  paint_rect_inner_outline(p, r, 1, theme.line);
}

void one_line(const Painter& p, ImVec2 at, std::string_view text, TextWeight w, float size, Color c, float wrap) {
  paint_galley(p, at, *p.type().layout(text_job(text, w, size, c, 0, wrap, std::nullopt, 1)));
}

// The height of 56 is relied on by the callers: published_section returns y + 56, and
// local_section moves on by a row step of 64.
void empty_panel(const Painter& p, float y, std::string_view text, const Theme& theme) {
  panel(p, {{222, y}, {1038, y + 56}}, theme);
  paint_text(p, {237, y + 28}, {Anchor::left, Anchor::vcenter}, text, TextWeight::w600, 13.12f, theme.muted, 0);
}

// The page's layout, in window points.
namespace pa = page_area;
// A step of 64 over a row of 58 leaves 6 between rows; published_section takes that 6 off again
// for its bottom.
constexpr float kInfoHeight = 54, kSectionGap = 18, kTopButtons = 28, kRowHeight = 58, kRowStep = 64;
constexpr float kInfoWrap = 640, kEndEdge = pa::kColumnRight - 12;  // the rows' buttons end 12 inside the card
constexpr float kThumbLeft = 229, kThumbRight = 321, kThumbInset = 7;  // the row's preview, 7 in from top and bottom
// Six swatches 17 wide, 19 apart, run from 522 to 522 + 5 × 19 + 17 = 634, which leaves 16 before
// the switch at 650.
constexpr float kTextX = 335, kStripX = 522, kStripStep = 19, kSwitchX = 650, kSwitchRight = 790;

// The thumbnail is 92 × 44: a row at y = 100 has it from 107 to 151. It serves both as the card's
// area and as its clip.
Rect row_thumb(float y) { return {{kThumbLeft, y + kThumbInset}, {kThumbRight, y + kRowHeight - kThumbInset}}; }

// One frame of the page; clicks go to actions.
struct MyColours {
  App& app;
  const Theme& theme;
  const PageView& view;
  CommunityEnv env;
  std::map<std::int64_t, json> items;  // copied under the lock
  // Filled in drawing order by both sections and run in that order by draw_my_colours.
  std::vector<MyColoursAction> actions;
  const Painter& p() const { return view.painter; }
};

// What the page's switches mean for this client, and the linked count.
void info_box(MyColours& m, float top) {
  CommunityUi& ui = m.app.community.ui;
  const Painter& p = m.p();
  const Theme& theme = m.theme;
  panel(p, {{pa::kColumnLeft, top}, {pa::kColumnRight, top + kInfoHeight}}, theme);
  // The text depends on the client chosen in JOGAR, since linked colours show up only with the
  // ENGINE one.
  const char* info = m.app.play.engine_client
                         ? "Cores **ligadas** aparecem no fim da lista de cores da seleção de legend, em todas as "
                           "legends. Cor **PUBLICADA** todo mundo online vê; as outras, quem não tem vê a cor oficial "
                           "mais parecida."
                         : "Cores da Comunidade só aparecem jogando com a **ENGINE** (JOGAR > Cliente: **ENGINE**). No "
                           "cliente NORMAL elas não aparecem na seleção de legend.";
  paint_galley(
      p, {pa::kInnerLeft, top + 10},
      *p.type().layout(markup_job(info, 12.16f, theme.muted, theme.muted, kInfoWrap, 17.0f, theme.accent_live)));
  std::string tail = fmt::format(" de {} ligadas", kMaxLinkedPalettes);
  float mid = top + kInfoHeight / 2;
  // The grey tail is painted first, from the right edge; its left edge then anchors the count, so
  // the two colours read as one line whatever the number's width.
  Rect tail_r = paint_text(p, {pa::kInnerRight, mid}, {Anchor::right, Anchor::vcenter}, tail, TextWeight::w700, 12.8f,
                           theme.muted, 0);
  paint_text(p, {tail_r.min.x, mid}, {Anchor::right, Anchor::vcenter},
             std::to_string(linked_count(ui.local_palettes, ui.linked_ids)), TextWeight::w800, 12.8f, kTextColor, 0);
}

// NESTE PC: the header with its buttons and a row per local palette; the bottom.
float local_section(MyColours& m, float y, const std::optional<json>& reply) {
  CommunityUi& ui = m.app.community.ui;
  CommunityPageState& page = m.app.community.state;
  const Painter& p = m.p();
  const Theme& theme = m.theme;
  ImGuiContext& imgui = m.view.ui;
  namespace ma = my_colours_action;
  paint_text(p, {pa::kColumnLeft, y + 14}, {Anchor::left, Anchor::vcenter},
             fmt::format("NESTE PC  ·  {}", ui.local_palettes.size()), TextWeight::w800, 11.2f, theme.muted, 1);
  RowButton top_buttons[2] = {{"IMPORTAR ARQUIVO", ButtonVariant::secondary},
                              {"ABRIR PASTA", ButtonVariant::secondary}};
  auto tb = button_row(imgui, p, theme, "com-m-top", pa::kColumnRight, y, kTopButtons, top_buttons);
  // The index follows the order of top_buttons, so reordering the array means changing these tests
  // too.
  if (tb.clicked && tb.index == 0) m.actions.push_back(ma::Import{});
  if (tb.clicked && tb.index == 1) m.actions.push_back(ma::OpenFolder{});
  y += kTopButtons + 12;
  // With no palettes the box takes the place of one row, and the next section starts where it
  // would after a single palette.
  if (ui.local_palettes.empty()) {
    empty_panel(p, y, "Nenhuma cor neste PC ainda. Baixe uma em EXPLORAR ou faça a tua em CRIAR.", theme);
    y += kRowStep;
  }
  for (const auto& lp : ui.local_palettes) {
    Rect row{{pa::kColumnLeft, y}, {pa::kColumnRight, y + kRowHeight}};
    float mid = y + kRowHeight / 2;
    panel(p, row, theme);
    std::optional<CardImage> image;
    // A preview is asked for only when the palette has a server item known to have one; otherwise
    // the card shows the colours alone.
    if (lp.mod > 0 && item_preview_count(*page.community, lp.mod) > 0)
      image = card_image(preview_texture(page, lp.mod, 0));
    draw_palette_card(p.with_clip(row_thumb(y)), row_thumb(y), lp.colours, image, theme.panel, theme.panel_dark);
    // An unlinked palette keeps its row with a muted name, so the link state shows beside the
    // switch as well.
    bool linked = std::find(ui.linked_ids.begin(), ui.linked_ids.end(), lp.id) != ui.linked_ids.end();
    one_line(p, {kTextX, y + 11}, lp.name, TextWeight::w800, 14.08f, linked ? kTextColor : theme.muted, 176);
    LocalLine line = local_second_line(lp, m.items, reply);
    paint_two_runs(p, {kTextX, y + 32}, line.text, TextWeight::w700, theme.muted, line.newer ? "  ·  nova versão" : "",
                   TextWeight::w800, kGold, 11.52f, 0);
    for (std::size_t k = 0; k < 6; ++k)
      paint_rect(p, {{kStripX + kStripStep * float(k), mid - 8}, {kStripX + 17 + kStripStep * float(k), mid + 8}},
                 rgb(lp.colours[kBaseOrder[k]]));
    // The stepper serves as a two-state switch: either direction is nonzero and flips the link.
    if (stepper(imgui, p, theme, "com-on-" + lp.id, {{kSwitchX, mid - 16}, {kSwitchRight, mid + 16}},
                linked ? "LIGADA" : "DESLIGADA", true) != 0)
      m.actions.push_back(ma::Link{lp.id, !linked});
    // Buttons and clicks are filled in step, so the index of the clicked button picks its action.
    // A button added without its click would shift those after it.
    std::vector<RowButton> buttons;
    std::vector<MyColoursAction> clicks;
    if (line.newer) {
      buttons.push_back({"ATUALIZAR", ButtonVariant::primary});
      clicks.push_back(ma::Update{lp.mod});
    }
    if (lp.source != "baixada") {
      buttons.push_back({"EDITAR", ButtonVariant::secondary});
      clicks.push_back(ma::Edit{lp});
    }
    // Compared with the palette's id. An empty delete_armed equals no id, so nothing starts out
    // armed.
    bool armed = ui.delete_armed == lp.id;
    buttons.push_back({armed ? "APAGAR MESMO?" : "APAGAR", ButtonVariant::danger});
    // The first click only stores the key and changes the label; the second, on the armed button,
    // queues the delete.
    clicks.push_back(armed ? MyColoursAction(ma::DeleteLocal{lp}) : MyColoursAction(ma::Arm{lp.id}));
    auto b = button_row(imgui, p, theme, "com-l-" + lp.id, kEndEdge, mid - 16, 32, buttons);
    if (b.clicked) m.actions.push_back(clicks[b.index]);
    y += kRowStep;
  }
  return y;
}

// PUBLICADAS POR VOCÊ: the account's items with their status; the bottom.
float published_section(MyColours& m, float y, const std::optional<Result<json>>& account,
                        const std::optional<json>& reply) {
  CommunityUi& ui = m.app.community.ui;
  CommunityPageState& page = m.app.community.state;
  const Painter& p = m.p();
  const Theme& theme = m.theme;
  namespace ma = my_colours_action;
  // Stays null without a reply or when "items" isn't an array. The header then counts 0 if there
  // was a reply and leaves the number out if there wasn't.
  const json* list = reply && reply->contains("items") && (*reply)["items"].is_array() ? &(*reply)["items"] : nullptr;
  std::string header = reply ? fmt::format("PUBLICADAS POR VOCÊ  ·  {}", list ? list->size() : 0)
                             : std::string("PUBLICADAS POR VOCÊ");
  paint_text(p, {pa::kColumnLeft, y}, {}, header, TextWeight::w800, 11.2f, theme.muted, 1);
  y += 28;
  // No account value means the answer is still awaited; one holding an error is handled next, and
  // only then is the list looked at.
  if (!account) {
    paint_text(p, {pa::kColumnLeft, y}, {}, "Carregando…", TextWeight::w600, 13.12f, theme.muted, 0);
    return y + 30;
  }
  if (!*account) {
    auto galley = p.type().layout(text_job(account->error(), TextWeight::w600, 13.12f, theme.muted, 0, 780, 17.0f));
    // The box grows with the wrapped message but never falls below 56: text 51 high gives 71, text
    // 17 high gives 56.
    float h = std::max(56.0f, galley->size.y + 20);
    panel(p, {{pa::kColumnLeft, y}, {pa::kColumnRight, y + h}}, theme);
    paint_galley(p, {pa::kInnerLeft, y + (h - galley->size.y) / 2}, *galley);
    return y + h;
  }
  if (!list || list->empty()) {
    empty_panel(p, y, "Você ainda não publicou nenhuma cor. Faça a tua em CRIAR e mande em PUBLICAR.", theme);
    return y + 56;
  }
  float bottom = y;
  for (const auto& item : *list) {
    auto colours = parse_palette_colours(item);
    // Skipped before y moves, so an unreadable item leaves no gap, though the header's number
    // still includes it.
    if (!colours) continue;
    std::int64_t id = json_i64(item, "id", 0);
    std::string status = json_text(item, "status");
    Rect row{{pa::kColumnLeft, y}, {pa::kColumnRight, y + kRowHeight}};
    float mid = y + kRowHeight / 2;
    panel(p, row, theme);
    std::optional<CardImage> image;
    // The server's preview is used only for approved items; in any other status the row shows just
    // the colours.
    if (status == "approved" && json_i64(item, "previews", 0) > 0)
      image = card_image(preview_texture(page, id, 0));
    draw_palette_card(p.with_clip(row_thumb(y)), row_thumb(y), *colours, image, theme.panel, theme.panel_dark);
    one_line(p, {kTextX, y + 11}, json_text(item, "name"), TextWeight::w800, 14.08f, kTextColor, 176);
    paint_text(p, {kTextX, y + 32}, {}, fmt::format("por você  ·  versão {}", json_i64(item, "version", 1)),
               TextWeight::w700, 11.52f, theme.muted, 0);
    // Falls back to the raw status word when the server sent no label.
    std::string chip = item.contains("status_label") && item["status_label"].is_string()
                           ? item["status_label"].get<std::string>()
                           : status;
    auto [tc, fill] = status_colours(status, theme);
    float cw = draw_chip(p, kStripX, mid - 11, chip, tc, fill);
    // The "srv-" prefix keeps server items apart from local palettes in the one delete_armed key:
    // item 7 is armed as "srv-7".
    bool armed = ui.delete_armed == fmt::format("srv-{}", id);
    RowButton buttons[2] = {{"NOVA VERSÃO", ButtonVariant::secondary},
                            {armed ? "APAGAR MESMO?" : "APAGAR", ButtonVariant::danger}};
    std::string row_id = fmt::format("com-p-{}", id);
    // Measured with this frame's labels before the row is drawn, because the armed label changes
    // the width and the detail text has to end before the buttons.
    float row_left = button_row_left(p, kEndEdge, buttons);
    float dx = kStripX + cw + 12;
    // The detail fills the space between chip and buttons. A chip 70 wide puts dx at 604, and
    // buttons from 800 leave 800 - 16 - 604 = 180; the width never goes below 20.
    one_line(p, {dx, mid - 8}, published_detail(item), TextWeight::w700, 11.52f, theme.muted,
             std::max(20.0f, row_left - 16 - dx));
    auto b = button_row(m.view.ui, p, theme, row_id, kEndEdge, mid - 16, 32, buttons);
    if (b.clicked && b.index == 0) m.actions.push_back(ma::NewVersion{item});
    if (b.clicked && b.index == 1)
      m.actions.push_back(armed ? MyColoursAction(ma::DeletePublished{id})
                                : MyColoursAction(ma::Arm{fmt::format("srv-{}", id)}));
    y += kRowStep;
    bottom = row.max.y;
  }
  // After a drawn row both values are that row's lower edge, 64 - 58 = 6 above y. If every item
  // was skipped, bottom is still the starting y and wins.
  return std::max(bottom, y - 6);
}

}  // namespace

void apply_my_colours_action(App& app, const CommunityEnv& env, double now, const MyColoursAction& action) {
  CommunityUi& ui = app.community.ui;
  CommunityPageState& page = app.community.state;
  // The final branch takes what is left, DeletePublished; a new kind of action needs its own
  // branch ahead of it.
  std::visit(
      [&](const auto& a) {
        namespace ma = my_colours_action;
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, ma::Import>) {
          start_palette_import_dialog(page, env);
        } else if constexpr (std::is_same_v<T, ma::OpenFolder>) {
          fs::path folder = env.storage / "comunidade" / "cores";
          std::error_code ec;
          // Created before it is shown, since the folder may not exist until a first colour is
          // stored. A failure is ignored and the open is tried anyway.
          fs::create_directories(folder, ec);
          open_in_explorer(path_text(folder));
        } else if constexpr (std::is_same_v<T, ma::Link>) {
          toggle_local_colour(app, a.local_id, a.on, now);
        } else if constexpr (std::is_same_v<T, ma::Update>) {
          // The item is looked up again when the click is applied and copied under the lock, so
          // the download starts with the lock released. If it has left the map, nothing happens.
          std::optional<json> item;
          {
            std::lock_guard lock(page.community->mu);
            if (auto it = page.community->items.find(a.mod); it != page.community->items.end()) item = it->second;
          }
          if (item) start_palette_download(page, env, *item, false);
        } else if constexpr (std::is_same_v<T, ma::Edit>) {
          // The editor is loaded before the page changes, so the create page opens on this
          // palette.
          open_palette_in_editor(ui, a.palette.id, a.palette.name, a.palette.colours, a.palette.mod, a.palette.legend);
          go_to_page(app, Page::create);
        } else if constexpr (std::is_same_v<T, ma::Arm>) {
          // Storing a key replaces the one before, so arming one row disarms any other.
          ui.delete_armed = a.key;
        } else if constexpr (std::is_same_v<T, ma::DeleteLocal>) {
          show_toast(app, now, delete_local_palette(ui, env.storage, a.palette));
        } else if constexpr (std::is_same_v<T, ma::NewVersion>) {
          // With unreadable colours the player stays on this page and sees no toast.
          if (!open_new_version(ui, a.item)) return;
          go_to_page(app, Page::create);
          show_toast(app, now, "Mude as cores e clique em PUBLICAR pra mandar a nova versão.");
        } else {
          // Disarmed even when there is no token and nothing can be sent.
          ui.delete_armed.reset();
          if (!page.account_token) return;
          CommunityLink link{page.community, env.repaint};
          // The request runs on a worker so the window isn't held up. The base, token and id are
          // captured by value because the thread can outlive this frame and the action.
          start_worker([link, base = env.base, token = *page.account_token, id = a.id] {
            delete_published_worker(link, base, token, id);
          });
        }
      },
      action);
}

float draw_my_colours(App& app, Gui& gui, const Theme& theme, const PageView& view, float top) {
  CommunityPageState& page = app.community.state;
  MyColours m{app, theme, view, community_env(app, gui), {}, {}};
  std::optional<Result<json>> account;
  {
    // Both are copied under one lock, so the account and the items come from the same moment; the
    // drawing then runs without it.
    std::lock_guard lock(page.community->mu);
    account = page.community->account;
    m.items = page.community->items;
  }
  // Holds a value only when the account request succeeded. published_section also receives the
  // full result, to tell loading from failure.
  std::optional<json> reply = account && *account ? std::optional<json>(**account) : std::nullopt;
  info_box(m, top);
  float y = local_section(m, top + kInfoHeight + kSectionGap, reply);
  const float bottom = published_section(m, y + 12, account, reply);
  // The sections are finished with the lists by now, so an action may change them; the page shows
  // the effect from the next frame.
  for (const MyColoursAction& a : m.actions) apply_my_colours_action(app, m.env, view.now, a);
  return bottom;
}

}  // namespace tl
