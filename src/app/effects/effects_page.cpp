// [SECTION] index: rules (switches, query key, item members), shared
// painters (message card, swatch strip), the three tabs, the page.
#include "app/effects/effects_page.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "app/community/comunidade_cards.h"
#include "app/effects/effect_editor.h"
#include "app/community/explore_bar.h"
#include "comunidade/store.h"
#include "core/json.h"
#include "core/settings.h"
#include "core/unicode.h"
#include "efeitos/effect_file.h"
#include "engine/folders.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "net/server_api.h"
#include "platform/thread.h"

namespace tl {

namespace {

using nlohmann::json;

constexpr Color kDanger = rgb(0xFF6B81);
// The page's layout, in window points.
namespace pa = page_area;
// Names ending in Left, Right, X or Text here are absolute x positions in the window. The vertical
// offsets count from a row's top, so scrolling moves them with the row.
constexpr float kLeft = pa::kColumnLeft, kRight = pa::kColumnRight;
constexpr float kTabsToContent = 44;             // the tab row at the content's top, the tab 44 below
constexpr float kListTop = 48;                   // the explore rows below the search row's top
// Rows stand 8 points apart: 84 from one top to the next, less the 76 of the card.
constexpr float kRowHeight = 76, kRowStep = 84;  // a row's card, and from one row to the next
constexpr float kMessageMin = 64, kMessagePad = 24, kCardText = pa::kColumnLeft + 16, kCardTextRight = 16;
// Four swatches fill 236 to 396 (236 + 3 · 42 + 34), which leaves 20 points before the row text at
// 416. A larger step or size has to stay within that gap.
constexpr float kSwatchX = 236, kSwatchStep = 42, kSwatchSize = 34, kSwatchTop = 14, kSwatchLabel = 56;
constexpr float kRowText = 416, kNameMid = 22;   // name, counts and summary start here
constexpr float kButtonsRight = 1028, kButtonHeight = 32, kBadgeRight = 738, kBadgeTop = 28, kBadgeBottom = 48;
constexpr SearchBarLayout kSearchBar{442, 15, 7.5f};
// The order is the meaning of fx.tab: 0, 1 and 2. The switch in draw_effects_page, open_in_editor
// (1) and the reload after a job (2) rely on these indices.
constexpr std::string_view kTabs[] = {"EXPLORAR", "EDITOR", "MEUS EFEITOS"};

// ---- [SECTION] Shared painters ----

// A card of one or two lines of text; a text longer than the card wraps
// and the card grows with it (the not-linked text does not fit one row).
// Returns the card's height, 64 at least.
float message_card(const Painter& p, const Theme& theme, float y, std::string_view first, std::string_view second) {
  constexpr float kWrap = kRight - kCardText - kCardTextRight;
  // Both texts are laid out before anything is painted, because the card's height and the centring
  // depend on their wrapped heights.
  const auto top = p.type().layout(text_job(first, TextWeight::w700, 13.6f, kTextColor, 0, kWrap));
  const auto below = p.type().layout(text_job(second, TextWeight::w600, 12, theme.muted, 0, kWrap));
  const float content = top->size.y + 4 + below->size.y;
  // With 30 points of content the card stays at 64 and the text starts 17 below its top. With 60
  // points it grows to 84 and the text starts 12 below.
  const float h = std::max(kMessageMin, content + kMessagePad);
  const Rect card{{kLeft, y}, {kRight, y + h}};
  paint_rect(p, card, theme.panel_dark);
  paint_rect_inner_outline(p, card, 1, theme.line);
  const float text_top = y + (h - content) / 2;
  paint_galley(p, {kCardText, text_top}, *top);
  paint_galley(p, {kCardText, text_top + top->size.y + 4}, *below);
  return h;
}

void row_card(const Painter& p, const Theme& theme, float r) {
  const Rect card{{kLeft, r}, {kRight, r + kRowHeight}};
  paint_rect(p, card, theme.panel_dark);
  paint_rect_inner_outline(p, card, 1, theme.line);
}

// TODOS and every move with a colour of its own.
void swatch_strip(const Painter& p, const Theme& theme, const EffectSettings& fx, float r) {
  int k = 0;
  for (int t = 0; t < 4; ++t) {
    if (t > 0 && !fx.move_color[std::size_t(t - 1)]) continue;
    const float x = kSwatchX + kSwatchStep * float(k++);
    draw_color_swatch(p, {{x, r + kSwatchTop}, {x + kSwatchSize, r + (kSwatchTop + kSwatchSize)}},
                      effective_target_color(fx, EffectTarget(t)), theme.line);
    paint_text(p, {x + kSwatchSize / 2, r + kSwatchLabel}, {Anchor::hcenter, Anchor::top},
               kEffectTargetShortLabels[std::size_t(t)], TextWeight::w800, 8, theme.muted, 0);
  }
}

// Name at r + 22, the counts line and the summary below it (the explore and
// my-effects rows place these two lines 2 px apart), each cut with "…"
// short of right, where the row's controls begin.
void row_text(const Painter& p, const Theme& theme, float r, std::string_view name, std::string_view line,
              std::string_view summary, float line_y, float summary_y, float right) {
  // right is an absolute x, so the text may be right - 416 wide. With controls beginning at 700 it
  // is cut at 284 points.
  const float w = right - kRowText;
  paint_text_cut(p, {kRowText, r + kNameMid}, {Anchor::left, Anchor::vcenter}, name, TextWeight::w700, 14.4f,
                 kTextColor, 0, w);
  paint_text_cut(p, {kRowText, r + line_y}, {Anchor::left, Anchor::vcenter}, line, TextWeight::w600, 11.5f,
                 theme.muted, 0, w);
  if (!summary.empty())
    paint_text_cut(p, {kRowText, r + summary_y}, {Anchor::left, Anchor::vcenter}, summary, TextWeight::w600, 11.5f,
                   theme.muted, 0, w);
}

// Null stands for a reply that is no object, has no "items" array or has an empty one, so the tabs
// show the same "nothing here" card for all of these. The pointer leads into reply, which must
// outlive it.
const json* items_of(const json& reply) {
  if (!reply.is_object()) return nullptr;
  auto it = reply.find("items");
  return it != reply.end() && it->is_array() && !it->empty() ? &*it : nullptr;
}

EffectSettings item_fx(const json& item) {
  if (item.is_object())
    if (auto it = item.find("fx"); it != item.end()) return read_effect_settings(*it);
  return default_effect_settings();
}

// What the page hands its jobs.
EffectsLink link_of(App& app, Gui& gui) {
  // The worker lambdas capture this link by value, so a job gets the shared block, the repaint
  // handle and the server address without reading App from another thread.
  return {app.effects.shared, gui.repaint_handle(), server_base_url(app.settings)};
}

// The editor takes an effect from a list.
void open_in_editor(EffectsBlock& fx, const json& item, const char* name_fallback) {
  fx.settings = item_fx(item);
  // The mode follows from the settings. SIMPLES takes over just `all` and `alpha`, so an effect
  // with more than that has to open in AVANÇADO to be used as it is.
  fx.advanced = effect_settings_are_advanced(fx.settings);
  fx.target = EffectTarget::All;
  fx.name = effect_item_text(item, "name", name_fallback);
  fx.description = effect_item_text(item, "description", "");
  // The picker shows the selected target's colour, so this has to come after settings and target
  // are set.
  sync_effect_color_picker(fx);
  // Actions are applied after the page has drawn its tab, so the editor appears with the next
  // frame. Tags and edit_id are left to the caller, which knows whose effect it is.
  fx.tab = 1;
}

// ---- [SECTION] The tabs ----

float explore_tab(App& app, Gui& gui, const Theme& theme, const PageView& view, float y,
                  std::vector<EffectsAction>& out) {
  EffectsBlock& fx = app.effects;
  const Painter& p = view.painter;
  const double t = view.now;

  // Search and sort, then the request once the typing has paused.
  std::string_view sorts[3];
  for (int i = 0; i < 3; ++i) sorts[i] = kEffectsSorts[i].label;
  const SearchBar bar = draw_search_bar(view.ui, p, theme, "efx", kSearchBar, y, fx.search_text,
                                        "Buscar efeito ou autor", sorts, fx.sort);
  // A new search starts again at page 0, since the old page number belongs to other results. The
  // edit time lets query_step hold the request back while the user is still typing.
  if (bar.search_changed) {
    fx.search_edited_at = t;
    fx.list_page = 0;
  }
  // Clicking the sort already chosen changes nothing and keeps the current page. A new sort leaves
  // search_edited_at alone, as no typing took place.
  if (bar.sort_clicked && bar.sort != fx.sort) {
    fx.sort = std::uint8_t(bar.sort);
    fx.list_page = 0;
  }
  const std::string search(unicode_trim(fx.search_text));
  // Sort, trimmed search and page together identify a request. A blank typed after the search text
  // on page 0 gives the same key as before, so it does not count as a new query.
  const std::string key = effects_query_key(fx.sort, search, fx.list_page);
  switch (query_step(key, fx.query_key, t, fx.search_edited_at)) {
    case QueryStep::start:
      out.push_back(effects_action::Search{key, kEffectsSorts[fx.sort].word, search, fx.list_page});
      break;
    // The window may otherwise draw no further frame once typing stops, and then nothing would
    // notice that the pause is over.
    case QueryStep::wait: gui.request_repaint_after(kSearchPoll); break;
    case QueryStep::none: break;
  }

  // The list.
  y += kListTop;
  std::optional<Result<json>> reply;
  std::map<std::int64_t, std::pair<bool, std::int64_t>> likes;
  {
    // Reply and likes are copied under one lock and drawn from the copies, so the mutex is not
    // held during layout and painting and both come from the same moment.
    std::lock_guard lock(fx.shared->mutex);
    reply = fx.shared->explore_reply;
    likes = fx.shared->like_overrides;
  }
  // Three states follow: an empty optional means no answer yet, an error result shows its text,
  // and a good reply goes on to the rows.
  if (!reply) {
    paint_text(p, {kLeft, y + 10}, {Anchor::left, Anchor::top}, "Carregando os efeitos…", TextWeight::w600, 13.6f,
               theme.muted, 0);
    return y + 40;
  }
  if (!*reply) {
    return y + message_card(p, theme, y, reply->error(), "A lista volta quando o servidor responder.");
  }
  const json* items = items_of(**reply);
  if (!items) {
    return y + message_card(p, theme, y,
                            search.empty() ? "Ainda não tem efeito publicado." : "Nenhum efeito com essa busca.",
                            "Seja a primeira pessoa: aba EDITOR, depois PUBLICAR.");
  }

  // Rows.
  for (const json& item : *items) {
    const float r = y;
    // y moves on before the off-screen test, so skipped rows still count towards the returned
    // height and the scroll range stays right.
    y += kRowStep;
    // With the clip's top at 200, a row at 120 ends at 196 and is skipped, while one at 130 ends
    // at 206 and is drawn whole.
    if (r + kRowHeight < p.clip().min.y || r > p.clip().max.y) continue;  // off screen
    const EffectSettings item_settings = item_fx(item);
    const std::int64_t id = effect_item_int(item, "id");
    const std::string name = effect_item_text(item, "name", "?");
    // A missing field, null or a number counts as not liked; just a JSON true passes.
    bool liked = item.is_object() && item.value("liked", json()) == json(true);
    std::int64_t like_count = effect_item_int(item, "likes");
    // The override replaces the flag and the count together. Taking one of them alone could show a
    // like that the number beside it does not include.
    if (auto it = likes.find(id); it != likes.end()) std::tie(liked, like_count) = it->second;

    // The order must match the switch on c.index below, where the last button is the default case.
    const RowButton buttons[] = {{"USAR", ButtonVariant::primary},
                                 {"NO EDITOR", ButtonVariant::secondary},
                                 {liked ? "DESCURTIR" : "CURTIR", ButtonVariant::secondary},
                                 {"DENUNCIAR", ButtonVariant::secondary}};
    row_card(p, theme, r);
    swatch_strip(p, theme, item_settings, r);
    // The buttons' total width changes with the label CURTIR or DESCURTIR, so the text's right
    // edge is measured from the row's buttons, less a gap of 12.
    row_text(p, theme, r, name, effect_explore_counts(item, like_count), summarize_effect_settings(item_settings), 44,
             62, button_row_left(p, kButtonsRight, buttons) - 12);
    const RowChoice c = button_row(view.ui, p, theme, fmt::format("efx-row-{}", id), kButtonsRight, r + kNameMid,
                                   kButtonHeight, buttons);
    if (!c.clicked) continue;
    switch (c.index) {
      case 0: out.push_back(effects_action::Use{id, effect_item_text(item, "name", "")}); break;
      case 1: out.push_back(effects_action::Edit{item, false}); break;
      // The action carries the state wanted, not the present one: a row shown as liked sends
      // false.
      case 2: out.push_back(effects_action::Like{id, !liked}); break;
      default: out.push_back(effects_action::Report{id});
    }
  }

  // Pager.
  if (auto pages = effects_pager_pages(**reply)) {
    const int step = draw_pager(view.ui, p, theme, "efx", y, paging_of(fx.list_page, *pages));
    // Stepping just changes the page number. In the next frame the key differs from query_key,
    // which is what leads to the new request.
    if (step < 0) --fx.list_page;
    if (step > 0) ++fx.list_page;
    y += kPagerHeight;
  }
  return y;
}

// This tab draws whatever mine_reply holds and starts no request itself; keep_token_and_list and
// the reload in draw_effects_page do that.
float mine_tab(App& app, const Theme& theme, const PageView& view, float y, std::vector<EffectsAction>& out) {
  EffectsBlock& fx = app.effects;
  const Painter& p = view.painter;
  std::optional<Result<json>> reply;
  {
    std::lock_guard lock(fx.shared->mutex);
    reply = fx.shared->mine_reply;
  }
  if (!reply) {
    paint_text(p, {kLeft, y + 10}, {Anchor::left, Anchor::top}, "Carregando…", TextWeight::w600, 13.6f, theme.muted, 0);
    return y + 40;
  }
  if (!*reply) {
    return y + message_card(p, theme, y, reply->error(),
                            "Os seus efeitos aparecem quando o launcher estiver ligado à sua conta.");
  }
  const json* items = items_of(**reply);
  if (!items) {
    return y + message_card(p, theme, y, "Você ainda não publicou nenhum efeito.", "Aba EDITOR, depois PUBLICAR.");
  }
  for (const json& item : *items) {
    const float r = y;
    y += kRowStep;
    if (r + kRowHeight < p.clip().min.y || r > p.clip().max.y) continue;
    const EffectSettings item_settings = item_fx(item);
    const std::int64_t id = effect_item_int(item, "id");
    const std::string badge = unicode_upper(effect_item_text(item, "status_label", ""));
    // The badge is its text plus 7 points on either side, or 0 without a label. The row text then
    // ends 8 short of it: a badge of 80 leaves it until x 650, none until 730.
    const float bw = badge.empty() ? 0 : text_width(p.type(), badge, TextWeight::w800, 10.24f, 0.4f) + 14;
    row_card(p, theme, r);
    swatch_strip(p, theme, item_settings, r);
    row_text(p, theme, r, effect_item_text(item, "name", "?"),
             effect_mine_counts(item),
             summarize_effect_settings(item_settings), 46, 64, kBadgeRight - bw - 8);

    // Status badge.
    const std::string status = effect_item_text(item, "status", "");
    // The colour follows the status word, while the text shown is the server's own label. A status
    // that is missing or unknown falls into the danger colour.
    const Color chip = status == "approved"  ? theme.accent_live
                       : status == "pending" ? mix_rgba(kTextColor, theme.accent_live, 0.6f)
                                             : kDanger;
    if (!badge.empty()) {
      const Rect br{{kBadgeRight - bw, r + kBadgeTop}, {kBadgeRight, r + kBadgeBottom}};
      paint_rect(p, br, chip);
      paint_text(p, br.center(), {Anchor::hcenter, Anchor::vcenter}, badge, TextWeight::w800, 10.24f, theme.on_accent,
                 0.4f);
    }

    // One id is remembered for the whole list, so arming a second row turns the first one back to
    // its normal buttons.
    const bool armed = fx.delete_pending && fx.delete_id == id;
    const RowButton normal[] = {{"EDITAR", ButtonVariant::secondary}, {"APAGAR", ButtonVariant::danger}};
    const RowButton confirm[] = {{"APAGAR MESMO", ButtonVariant::danger}, {"NÃO", ButtonVariant::secondary}};
    const RowChoice c =
        button_row(view.ui, p, theme, fmt::format("efx-mine-{}", id), kButtonsRight, r + kNameMid, kButtonHeight,
                   armed ? std::span<const RowButton>(confirm) : std::span<const RowButton>(normal));
    if (!c.clicked) continue;
    // Both button sets use indices 0 and 1 with different meanings, so the choice is read with the
    // same armed value the buttons were drawn with.
    if (armed && c.index == 0)
      out.push_back(effects_action::Delete{id});
    else if (armed)
      out.push_back(effects_action::Disarm{});
    else if (c.index == 0)
      out.push_back(effects_action::Edit{item, true});
    else
      out.push_back(effects_action::ArmDelete{id});
  }
  return y;
}

// The first show: the engine's effect, the switches, the picker.
void first_show(EffectsBlock& fx) {
  const std::filesystem::path storage = engine_storage_dir();
  fx.settings = load_engine_effect_settings(storage);
  fx.advanced = effect_settings_are_advanced(fx.settings);
  fx.name = kDefaultEffectName;
  fx.recent_colours = recent_colours(storage);
  // The switches come after the stored settings so that they override them, and before the picker
  // is synced, because they may change both the colours and the selected target.
  apply_effects_switches(fx, process_env());
  sync_effect_color_picker(fx);
}

// The account token and the user's list (see the header's table).
void keep_token_and_list(EffectsBlock& fx, const EffectsLink& link, double t) {
  // token_read is kept apart from token because a finished read may find no token. Without the
  // flag such a user would cause a read and a request in each drawn frame.
  if (!fx.token_read) {
    fx.token = read_account_token(engine_storage_dir());
    fx.token_read = true;
    fx.token_read_at = t;
    start_my_effects_request(link, fx.token);
  } else if (t - fx.token_read_at > kEffectsListRetry) {
    bool failed = false;
    {
      std::lock_guard lock(fx.shared->mutex);
      // Being not linked is left out here, since repeating the request without a token cannot
      // help. The token check below covers that case.
      failed = fx.shared->mine_reply && !*fx.shared->mine_reply && fx.shared->mine_reply->error() != kNotLinkedHint;
    }
    // The request starts after the lock's scope has ended, so the mutex is not held across that
    // call.
    if (failed) {
      fx.token_read_at = t;
      start_my_effects_request(link, fx.token);
    }
  }
  if (!fx.token && t - fx.token_read_at > kEffectsTokenRetry) {
    // The time is stamped even when no token turns up, which spaces the next read by
    // kEffectsTokenRetry. A token found now fetches the list at once.
    fx.token_read_at = t;
    fx.token = read_account_token(engine_storage_dir());
    if (fx.token) start_my_effects_request(link, fx.token);
  }
}

}  // namespace

// ---- [SECTION] Rules ----

void apply_effects_switches(EffectsBlock& fx, const EnvLookup& env) {
  // A number above 2 is held at the last tab, so 7 opens MEUS EFEITOS. An unset variable or one
  // that does not parse leaves the tab as it is.
  if (auto mode = env("TAMBERLUNE_EFX_MODE"))
    if (auto v = parse_plain_unsigned(*mode)) fx.tab = std::uint8_t(std::min<std::uint64_t>(*v, 2));
  if (auto scheme = env("TAMBERLUNE_EFX_SCHEME")) {
    json doc = parse_json(*scheme);
    // Text that is not valid JSON leaves the loaded settings and mode untouched.
    if (!doc.is_discarded()) {
      fx.settings = read_effect_settings(doc);
      fx.advanced = effect_settings_are_advanced(fx.settings);
    }
  }
  if (auto target = env("TAMBERLUNE_EFX_TARGET"))
    fx.target = EffectTarget(std::min<std::uint64_t>(parse_plain_unsigned(*target).value_or(0), 3));
}

std::string effects_query_key(std::uint8_t sort, std::string_view search, std::uint64_t page) {
  // A sort above 2 uses the last sort's word instead of reading past the table. The search is
  // trimmed here too, so callers that pass raw text get the same key.
  return fmt::format("{}|{}|{}", kEffectsSorts[std::min<std::uint8_t>(sort, 2)].word, unicode_trim(search), page);
}

std::int64_t effect_item_int(const json& item, const char* key, std::int64_t fallback) {
  if (!item.is_object()) return fallback;
  auto it = item.find(key);
  if (it == item.end()) return fallback;
  // The id parser serves for counts as well; a value it rejects yields the fallback.
  return community_item_id(*it).value_or(fallback);
}

std::string effect_item_text(const json& item, const char* key, std::string_view fallback) {
  if (item.is_object())
    if (auto it = item.find(key); it != item.end() && it->is_string()) return it->get<std::string>();
  return std::string(fallback);
}

std::optional<std::uint64_t> effects_pager_pages(const json& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto it = reply.find("pages");
  if (it == reply.end()) return std::nullopt;
  auto pages = community_item_id(*it);
  // One page needs no pager. This test also stops zero and negative counts before the cast to
  // unsigned, where -1 would become a huge page count.
  if (!pages || *pages < 2) return std::nullopt;
  return std::uint64_t(*pages);
}

// Runs after the tab has been drawn, so changes to the tab, the page or the armed row do not
// disturb a list in the middle of its loop.
void apply_effects_action(App& app, const EffectsLink& link, double now, const EffectsAction& action) {
  EffectsBlock& fx = app.effects;
  auto toast_unless = [&](std::optional<std::string> hint) {
    if (hint) show_toast(app, now, *hint);
  };
  std::visit(
      [&](const auto& a) {
        namespace ea = effects_action;
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, ea::Search>) {
          // The key is stored along with the start of the request, so the next frame finds it
          // already asked for instead of sending it again.
          fx.query_key = a.key;
          start_effects_search(link, a.sort, a.search, a.page);
        } else if constexpr (std::is_same_v<T, ea::Use>) {
          if (!fx.token) return show_toast(app, now, kNotLinkedHint);
          // Token, folder and engine state are gathered on this thread and moved into the lambda,
          // so the job does not read App while the window changes it.
          EffectUse use{*fx.token, engine_storage_dir(), a.id, a.name, app.play.engine_client};
          start_worker([link, use = std::move(use)] { use_published_effect_job(link, use); });
        } else if constexpr (std::is_same_v<T, ea::Edit>) {
          open_in_editor(fx, a.item, a.mine ? "" : "?");
          if (a.mine) {
            // The old tags go first, so an effect without a "tags" array does not inherit those of
            // the effect edited before. Entries that are not strings are skipped.
            fx.tags.clear();
            if (auto it = a.item.find("tags"); it != a.item.end() && it->is_array())
              for (const json& tag : *it)
                if (tag.is_string()) fx.tags.push_back(tag.get<std::string>());
          }
          // Someone else's effect is opened with edit_id 0, so the editor starts from its look
          // without taking over its id.
          fx.edit_id = a.mine ? effect_item_int(a.item, "id") : 0;
        } else if constexpr (std::is_same_v<T, ea::Like>) {
          if (!fx.token) return show_toast(app, now, kNotLinkedHint);
          start_worker([link, token = *fx.token, id = a.id, on = a.on] { like_effect_job(link, token, id, on); });
        } else if constexpr (std::is_same_v<T, ea::Report>) {
          // For id 42 the path part is "42/denunciar". A returned hint is shown as a toast, and an
          // empty one shows nothing here.
          toast_unless(start_effect_action(link, fx.token, fmt::format("{}/denunciar", a.id),
                                           json{{"reason", "outro motivo"}}, "Denúncia enviada. Obrigado!", false));
        } else if constexpr (std::is_same_v<T, ea::ArmDelete>) {
          // Nothing is sent yet; the row draws APAGAR MESMO and NÃO in the next frame, and the
          // deletion waits for that second click.
          fx.delete_pending = true;
          fx.delete_id = a.id;
        } else if constexpr (std::is_same_v<T, ea::Delete>) {
          // Disarmed before the request is tried, so the row goes back to its normal buttons even
          // when the start is refused with a hint.
          fx.delete_pending = false;
          toast_unless(start_effect_action(link, fx.token, fmt::format("{}/apagar", a.id), std::nullopt,
                                           "Efeito apagado.", true));
        } else {
          // Disarm is what remains for this branch. delete_id may keep its old value, since a row
          // counts as armed just while delete_pending is set.
          fx.delete_pending = false;
        }
      },
      action);
}

// ---- [SECTION] The page ----

std::string effect_explore_counts(const json& item, std::int64_t likes) {
  // The likes come as a parameter because the explore row may have replaced the reply's count with
  // an override.
  return fmt::format("por {} · {} downloads · {} curtidas", effect_item_text(item, "author", "?"),
                     group_thousands(effect_item_int(item, "downloads")), group_thousands(likes));
}

std::string effect_mine_counts(const json& item) {
  // Reports are mentioned from 1 up. Version 2 with 10 downloads, 3 likes and no reports reads
  // "versão 2 · 10 downloads · 3 curtidas".
  const std::int64_t reports = effect_item_int(item, "reports");
  return fmt::format("versão {} · {} downloads · {} curtidas{}", group_thousands(effect_item_int(item, "version", 1)),
                     group_thousands(effect_item_int(item, "downloads")),
                     group_thousands(effect_item_int(item, "likes")),
                     reports >= 1 ? fmt::format(" · {} denúncias", group_thousands(reports)) : std::string());
}

// The order matters: settings load before anything is drawn, job results are taken before the tab
// is chosen, and clicks are applied after the content.
float draw_effects_page(App& app, Gui& gui, const Theme& theme, const PageView& view) {
  EffectsBlock& fx = app.effects;
  const float s = view.y_offset;
  const double t = view.now;
  const EffectsLink link = link_of(app, gui);

  // First show.
  if (!fx.loaded) {
    fx.loaded = true;
    first_show(fx);
  }

  // Token and the user's list.
  keep_token_and_list(fx, link, t);

  // The jobs' one-shot results.
  std::optional<std::string> message;
  bool reload = false;
  {
    std::lock_guard lock(fx.shared->mutex);
    // Taking and clearing happen under the same lock, so a result is shown once and a message a
    // job posts afterwards is kept for the next frame.
    message = std::exchange(fx.shared->message, std::nullopt);
    reload = std::exchange(fx.shared->reload_mine, false);
  }
  if (message) show_toast(app, t, *message);
  if (reload) {
    // Set before the chooser and the switch, so the user's list is on screen in this same frame
    // while the fresh one is being fetched.
    fx.tab = 2;
    start_my_effects_request(link, fx.token);
  }

  // Tabs.
  SegmentedChoice tab = segmented_chooser(view.ui, view.painter, theme, "efx-mode", kLeft, s + pa::kContentTop, kTabs,
                                          fx.tab, true, false);
  // A clicked tab takes effect before the switch below, so its content is drawn in this frame
  // already.
  if (tab.clicked) fx.tab = std::uint8_t(tab.index);

  // Content, then what was clicked in it.
  const float top = s + (pa::kContentTop + kTabsToContent);
  float bottom = top;
  std::vector<EffectsAction> actions;
  switch (fx.tab) {
    case 1:
      bottom = draw_effect_editor(app, gui, view.ui, view.painter, theme, top, t);
      break;
    case 2:
      bottom = mine_tab(app, theme, view, top, actions);
      break;
    default:
      bottom = explore_tab(app, gui, theme, view, top, actions);
  }
  // The list stays empty on the EDITOR tab, whose draw function applies its own clicks.
  for (const EffectsAction& a : actions) apply_effects_action(app, link, t, a);
  // A click or typing that changed what the page shows is drawn at once: a
  // quick press and release use up the window's settling frame, and nothing
  // else would draw the page again.
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseReleased[0] || io.InputQueueCharacters.Size > 0) gui.request_repaint_after(0);
  // Taking the scroll offset s off makes the returned height the same at any scroll position. A
  // bottom at 500 with s = -100 gives 600 + 40 - 87 = 553.
  return (bottom - s) + 40 - 87;
}

}  // namespace tl
