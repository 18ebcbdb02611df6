/*
 * Turns one copy of the shared hours state into a painted page and, at a click, into a request for
 * another ranking page. Decisions and positions are settled first in a plan that needs no painter;
 * drawing then adds the scroll offset and paints what the plan holds. A clicked button only
 * reports the wanted page, and the request starts once drawing is over. The answer reaches the
 * page through the shared state, copied again on each draw.
 */
#include "app/pages/hours_page.h"

#include <fmt/format.h>

#include <mutex>

#include "app/app.h"
#include "app/pages/hours_refresh.h"
#include "app/frame/page_area.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "horas/hours_json.h"

namespace tl {

namespace {

// Geometry in content coordinates (add the page's y offset to paint).
constexpr float kLeft = page_area::kColumnLeft, kRight = page_area::kColumnRight, kCentreX = 630;
constexpr float kTop = page_area::kContentTop;  // the summary card, 96 high
// Inside the summary card: the player's hours at 240, a rule at 798, the
// position at 818; the offline note at 492.
constexpr float kSummaryX = 240, kRuleX = 798, kPositionX = 818, kLastKnownX = 492;
// The box spans 309 to 373, so it is 64 high, and kEmptyHeight ends the content 40 below it.
constexpr float kBoxBottom = 373;  // the box standing in for an empty ranking
// The step includes the 4 left free between rows: a row at 309 is painted to 343 and the next
// starts at 347.
constexpr float kHeadingY = 289, kListY = 309, kRowStep = 38;
// Right edges shared by the column headings and the durations under them, so both must use the
// same pair.
constexpr float kMinutesRight = 862, kMatchRight = 1022;
constexpr float kEmptyHeight = 413;
// Serves only to turn the total into a page count. The list draws however many entries arrive, so
// a different page size at the source would make the page line wrong, not the rows.
constexpr std::uint64_t kPerPage = 20;
constexpr float kLabelSize = 10.24f, kLabelSpacing = 0.6f;

constexpr const char* kNotLinked =
    "Para contar as suas horas, deixe JOGAR > Cliente em ENGINE, clique em JOGAR e espere o menu do jogo.";
constexpr const char* kSearching = "Procurando as suas horas…";
// Shown while no ranking page is held at all; kNobody is for a page that is held but has no
// entries.
constexpr const char* kLoading = "Carregando o ranking…";
constexpr const char* kNobody = "Ninguém no ranking ainda. Entre no jogo e o contador começa.";
constexpr const char* kLastKnown = "Sem conexão agora: último valor conhecido";
constexpr const char* kYou = "  (você)";
constexpr const char* kPrev = "ANTERIOR";
constexpr const char* kNext = "PRÓXIMA";

constexpr Color kSilver = rgb(0xDDE5F2);

// The player's own colour is tested first, so a player in first place gets the accent and not
// gold.
Color rank_color(const Theme& theme, std::uint64_t rank, bool is_me) {
  if (is_me) return theme.accent_live;
  switch (rank) {
    case 1: return kGold;
    case 2: return kSilver;
    case 3: return mix_rgba(kGold, kDanger, 0.45f);
    default: return theme.muted;
  }
}

}  // namespace

// The left edge is origin_x plus left, but the duration columns are measured from origin_x alone,
// so moving left does not move them. All texts are centred on the card's middle: a row at 309 with
// no scroll has its centre at 326.
void paint_ranking_row(const RankingRowLayout& l, const Painter& p, float y, const RankingRow& row, bool is_me) {
  const float x0 = l.origin_x + l.left;
  const float top = l.origin_y + y;
  const Rect r{{x0, top}, {x0 + l.width, top + l.row_step - 4}};
  const float m = r.center().y;
  if (is_me) {
    paint_rect(p, r, fade_color(l.theme.accent_live, 0.16f));
    paint_rect_inner_outline(p, r, 1, fade_color(l.theme.accent_live, 0.7f));
    paint_rect(p, {r.min, {r.min.x + 3, r.max.y}}, l.theme.accent_live);
  } else {
    paint_rect(p, r, l.theme.panel_dark);
    paint_rect_inner_outline(p, r, 1, l.theme.line);
  }
  paint_text(p, {x0 + 18, m}, {Anchor::left, Anchor::vcenter}, fmt::format("#{}", row.rank), TextWeight::w800, 13,
             rank_color(l.theme, row.rank, is_me), 0);
  // The suffix joins the name before layout, so it counts towards the 380 width.
  const LayoutJob name = is_me ? text_job(row.name + kYou, TextWeight::w800, 13.5f, kTextColor, 0, 380, std::nullopt, 1)
                               : text_job(row.name, TextWeight::w700, 13.5f, mix_rgba(kTextColor, l.theme.muted, 0.12f),
                                          0, 380, std::nullopt, 1);
  auto g = p.type().layout(name);
  if (!g->rows.empty()) paint_galley(p, {x0 + 78, m - g->size.y / 2}, *g);
  paint_text(p, {l.origin_x + l.minutes_right, m}, {Anchor::right, Anchor::vcenter}, format_minutes(row.minutes),
             TextWeight::w800, 13, kTextColor, 0);
  paint_text(p, {l.origin_x + l.match_right, m}, {Anchor::right, Anchor::vcenter}, format_minutes(row.match_minutes),
             TextWeight::w600, 12.5f, l.theme.muted, 0);
}

// Own hours win over the not-linked flag, so known values stay on show whatever that flag says.
// Summary and ranking are decided separately: the ranking can be listed while the player's hours
// are still missing.
HoursPagePlan hours_page_plan(const HoursData& d) {
  HoursPagePlan plan;
  if (d.me) {
    plan.summary = HoursPagePlan::Summary::Mine;
    plan.ranked = d.me->rank.has_value();
  } else if (d.not_linked) {
    plan.summary = HoursPagePlan::Summary::NotLinked;
    plan.summary_text = kNotLinked;
  } else {
    plan.summary_text = kSearching;
  }
  // Independent of the summary kind, so the note can stand beside hours that are already known.
  plan.failed = d.error;

  // Leaving early keeps the rows and page line empty and both button flags false; box_text tells
  // the drawing code to stop at the box.
  if (!d.top || d.top->entries.empty()) {
    plan.box_text = d.top ? kNobody : kLoading;
    plan.content_height = kEmptyHeight;
    return plan;
  }
  float y = kListY;
  bool mine_listed = false;
  for (const RankingRow& row : d.top->entries) {
    bool mine = is_my_ranking_entry(d.me, row);
    mine_listed = mine_listed || mine;
    plan.rows.push_back({y, row, mine});
    y += kRowStep;
  }
  // Added only for a ranked player whom this page does not list. After 20 rows y is 1069: the dots
  // are centred at 1079, the own row starts at 1089 and y moves on to 1127.
  if (d.me && d.me->rank && !mine_listed) {
    y += 4;
    plan.separator_y = y + 6;
    y += 16;
    plan.rows.push_back({y, RankingRow{d.me->name, *d.me->rank, d.me->minutes, d.me->match_minutes}, true});
    y += kRowStep;
  }
  y += 8;
  // Page 0 counts as 1. With prev set only above 1, the page before the shown one is never below
  // 1.
  plan.shown_page = std::max<std::uint64_t>(d.top->page, 1);
  // Rounds up: 40 players give 2 pages, 41 give 3, and an empty total still gives 1.
  const std::uint64_t pages = std::max<std::uint64_t>((d.top->total + kPerPage - 1) / kPerPage, 1);
  plan.page_line = fmt::format("PÁGINA {} DE {}", plan.shown_page, pages);
  plan.page_line_y = y + 16;
  plan.buttons_y = y;
  plan.prev = plan.shown_page > 1;
  // Follows the fetched page's own flag, not the page count worked out above.
  plan.next = d.top->more;
  plan.content_height = y + 72;
  return plan;
}

// Leaves turn_to untouched unless a button is clicked. The returned height is unscrolled, since
// the offset is added only to painted positions.
float draw_hours_page(const HoursData& d, const Theme& theme, const PageView& view,
                      std::optional<std::uint64_t>& turn_to) {
  const HoursPagePlan plan = hours_page_plan(d);
  const Painter& p = view.painter;
  const float o = view.y_offset;
  const float k = kTop + o;

  // Summary card.
  const Rect card{{kLeft, k}, {kRight, k + 96}};
  paint_rect(p, card, theme.panel_dark);
  paint_rect_inner_outline(p, card, 1, theme.line);
  paint_text(p, {kSummaryX, k + 14}, {}, "SUAS HORAS", TextWeight::w800, kLabelSize, theme.muted, kLabelSpacing);
  if (plan.summary != HoursPagePlan::Summary::Mine) {
    auto g = p.type().layout(text_job(plan.summary_text, TextWeight::w600, 13, theme.muted, 0, 780));
    paint_galley(p, {kSummaryX, k + 38}, *g);
  } else {
    // The Mine summary is planned only when d.me has a value, and ranked only when its rank has
    // one; the two dereferences here rest on that.
    const MyHours& me = *d.me;
    paint_text(p, {kSummaryX, k + 31}, {}, format_minutes(me.minutes), TextWeight::disp, 30, kTextColor, 0);
    paint_text(p, {kSummaryX, k + 70}, {}, fmt::format("{} em partidas", format_minutes(me.match_minutes)),
               TextWeight::w600, 12, theme.muted, 0);
    paint_rect(p, {{kRuleX, k + 16}, {kRuleX + 1, k + 80}}, theme.line);
    paint_text(p, {kPositionX, k + 14}, {}, "POSIÇÃO", TextWeight::w800, kLabelSize, theme.muted, kLabelSpacing);
    if (plan.ranked) {
      paint_text(p, {kPositionX, k + 31}, {}, fmt::format("#{}", *me.rank), TextWeight::disp, 30, theme.accent_live, 0);
      paint_text(p, {kPositionX, k + 70}, {}, fmt::format("de {} players", me.of), TextWeight::w600, 12, theme.muted, 0);
    } else {
      paint_text(p, {kPositionX, k + 38}, {}, "Ainda sem posição", TextWeight::w800, 14, kTextColor, 0);
      paint_text(p, {kPositionX, k + 62}, {}, "Aparece depois de 1 minuto jogado.", TextWeight::w600, 11, theme.muted, 0);
    }
  }
  if (plan.failed) paint_text(p, {kLastKnownX, k + 72}, {}, kLastKnown, TextWeight::w600, 10.5f, theme.muted, 0);

  // Ranking heading.
  const float hy = kHeadingY + o;
  paint_text(p, {kLeft, hy}, {}, "QUEM MAIS JOGA", TextWeight::w800, kLabelSize, theme.muted, kLabelSpacing);
  paint_text(p, {kMinutesRight, hy}, {Anchor::right, Anchor::top}, "CONECTADO", TextWeight::w800, kLabelSize,
             theme.muted, kLabelSpacing);
  paint_text(p, {kMatchRight, hy}, {Anchor::right, Anchor::top}, "EM PARTIDAS", TextWeight::w800, kLabelSize,
             theme.muted, kLabelSpacing);

  // The ranking, or the box that stands in for it.
  if (plan.box_text) {
    const Rect box{{kLeft, kListY + o}, {kRight, kBoxBottom + o}};
    paint_rect(p, box, theme.panel_dark);
    paint_rect_inner_outline(p, box, 1, theme.line);
    paint_text(p, box.center(), {Anchor::hcenter, Anchor::vcenter}, *plan.box_text, TextWeight::w600, 13, theme.muted,
               0);
    // Without a list there is no page to turn, so the page line and buttons are skipped too.
    return plan.content_height;
  }
  // The columns are already content coordinates, hence an x origin of 0; the scroll offset goes in
  // as the y origin because planned rows are unscrolled.
  const RankingRowLayout layout{kLeft, 0, o, page_area::kColumnWidth, kRowStep, theme, kMinutesRight, kMatchRight};
  for (const auto& r : plan.rows) paint_ranking_row(layout, p, r.y, r.row, r.mine);
  if (plan.separator_y)
    paint_text(p, {kCentreX, *plan.separator_y + o}, {Anchor::hcenter, Anchor::vcenter}, "·  ·  ·", TextWeight::w800,
               12, theme.muted, 2);

  // Page line and buttons.
  paint_text(p, {kCentreX, plan.page_line_y + o}, {Anchor::hcenter, Anchor::vcenter}, plan.page_line,
             TextWeight::w800, 11, theme.muted, kLabelSpacing);
  const float by = plan.buttons_y + o;
  if (plan.prev && id_button(view.ui, p, "horas-prev", {kLeft, by}, kPrev, theme.line, theme.accent_live, false))
    turn_to = plan.shown_page - 1;
  if (plan.next) {
    // Buttons are placed by their left edge, so the label's button width is needed to end this one
    // at the column's right.
    const float w = button_w(p, kNext);
    if (id_button(view.ui, p, "horas-next", {kRight - w, by}, kNext, theme.line, theme.accent_live, false))
      turn_to = plan.shown_page + 1;
  }
  return plan.content_height;
}

// The page must be stored first, because start_hours_request reads it from app.hours.
void turn_hours_page(App& app, Gui& gui, double now, std::uint64_t page) {
  app.hours.page = page;
  start_hours_request(app, gui, now);
}

float hours_page(App& app, Gui& gui, const Theme& theme, const PageView& view) {
  // A copy, the lock released before drawing.
  HoursData d;
  {
    // The lock must end with this block: a page turn below reaches start_hours_request, which
    // takes the same mutex on this thread.
    std::lock_guard lock(app.hours.shared->mutex);
    d = app.hours.shared->data;
  }
  std::optional<std::uint64_t> turn_to;
  const float height = draw_hours_page(d, theme, view, turn_to);
  if (turn_to) turn_hours_page(app, gui, view.now, *turn_to);
  return height;
}

}  // namespace tl
