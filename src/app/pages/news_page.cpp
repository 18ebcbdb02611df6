/*
 * Shows the changelog or the upcoming releases as a column of cards. Each release is first laid
 * out into a flat list of texts, rectangles and icons measured from the card's own corner, which
 * also gives the card's height. The drawing loop then moves that list to the card's place on the
 * page and paints it in order, so whatever lies behind must be added first. Layout helpers take a
 * y, append their items and return the y where the next part starts.
 */
#include "app/pages/news_page.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <utility>

#include "app/app.h"
#include "app/frame/page_area.h"
#include "core/unicode.h"
#include "gfx/art.h"
#include "gfx/icons.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"

namespace tl {

namespace {

// Card geometry: the left column holds the version, date and tag, the right
// column (x 163 to 794) the title, intro and sections.
constexpr float kCardLeft = page_area::kColumnLeft, kCardRight = page_area::kColumnRight, kCardGap = 12;
constexpr float kFirstCardY = 171;
constexpr float kLeftX = 17, kLeftWidth = 122;
constexpr float kRightX = 163, kRightWidth = 631, kRightEnd = 794;
// Kept relative to the card like the other x values; drawing adds kCardLeft back, which puts the
// line at 370.5.
constexpr float kDividerX = 370.5f - kCardLeft;
constexpr float kVersionSize = 20.8f;
constexpr float kEmptyHeight = 94;
constexpr float kPad = 16;          // card edge to its first and last lines
constexpr float kDrawnBelow = 900;  // cards starting lower are off the page
constexpr float kBodySize = 14, kBodyLine = 20.5f;

// Tables: the first column is wider, the others share the rest.
struct TableLayout {
  // The two widths add up to kRightWidth (631). With three columns the second and third get 170.37
  // each and start at 453.26 and 623.63.
  float first = 290.26f, rest = 340.74f;
  float cell_gap = 12;    // between a cell's text and the next column
  float row_pad = 14;     // a row's height beyond its tallest cell
  float cell_top = 7;     // cell text below the row's top
  float head_size = 10.6f, cell_size = 13.4f;
};
constexpr TableLayout kTable;

// Section items: highlight boxes with a bar on their left, or bullets.
struct ItemLayout {
  // Box text starts 16 inside the right column and ends at 780, 14 short of its edge. Bullet text
  // is 615 wide because 16 of the 631 go to the dot; change text_after_dot and bullet_text_w
  // together.
  float box_pad = 9, box_text_x = 179, box_text_w = 601, box_gap = 6, bar_w = 3;
  float bullet_text_w = 615, sub_indent = 18, dot_x = 3, dot_y = 10.5f, text_after_dot = 16;
};
constexpr ItemLayout kItem;

// A section's heading: its icon, then its title and note centred on the icon.
constexpr float kIconSize = 18, kHeadingX = 190, kHeadingGap = 8;

constexpr Color kSteel = rgb(0x9FB0C8);

struct Keyword {
  std::string_view word, icon;
};
// Order matters, as the first word found in the title wins: "Menu do launcher" gets the launcher
// icon and "Correções do servidor" the server one. Words must be lower case, since they are
// compared with a lowered title, and may be stems such as "configura".
constexpr std::array<Keyword, 16> kIconTable{{
    {"destaque", "star"},     {"comunidade", "gem"},  {"launcher", "launcher"}, {"engine", "engine"},
    {"menu", "shield"},       {"configura", "sliders"}, {"discord", "discord"}, {"cliente", "bandage"},
    {"snap", "bandage"},      {"atualiza", "refresh"}, {"servidor", "server"},  {"identidade", "mark"},
    {"pendên", "warning"},    {"correç", "fix"},       {"desempenho", "speed"}, {"novidade", "news"},
}};

// Folds A to Z only; other bytes, accented letters included, must be identical. The size test has
// to come first, because std::equal reads as many characters of b as a has.
bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
           return low(x) == low(y);
         });
}

// Drops each pair of asterisks whether or not it is closed, and keeps single ones: "**a** b*"
// becomes "a b*".
std::string without_bold_marks(std::string_view cell) {
  std::string out;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell.compare(i, 2, "**") == 0) {
      ++i;
      continue;
    }
    out += cell[i];
  }
  return out;
}

// Appends to a list owned by the caller, so the list and the typesetter must outlive it.
struct Items {
  Typesetter& type;
  std::vector<PageItem>& list;

  // A text item at (x, y); returns its laid-out size.
  ImVec2 text(const LayoutJob& job, float x, float y, Color color) {
    auto g = type.layout(job);
    // Copied out before the galley is moved into the list, as both the rectangle and the caller
    // need it.
    ImVec2 size = g->size;
    list.push_back({PageItem::Kind::Text, {}, {{x, y}, {x + size.x, y + size.y}}, std::move(g), color});
    return size;
  }
  void rect(const Rect& r, Color color) { list.push_back({PageItem::Kind::Rect, {}, r, nullptr, color}); }
  void icon(std::string_view name, const Rect& r, Color color) {
    list.push_back({PageItem::Kind::Icon, std::string(name), r, nullptr, color});
  }
};

// The table of a section from y; returns the y below it.
float layout_table(Items& out, const Theme& theme, const Table& table, float y) {
  const std::size_t n = table.header.size();
  // A single column takes the full width, which also keeps n - 1 from being a zero divisor on the
  // next line.
  const float first = n >= 2 ? kTable.first : kRightWidth;
  const float other = n >= 2 ? kTable.rest / float(n - 1) : kRightWidth;
  auto column_x = [&](std::size_t i) { return i == 0 ? kRightX : kRightX + kTable.first + float(i - 1) * other; };
  auto column_w = [&](std::size_t i) { return i == 0 ? first : other; };
  y += 4;

  float hh = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ImVec2 s = out.text(text_job(unicode_upper(table.header[i]), TextWeight::w800, kTable.head_size, theme.muted, 0.8f,
                                 column_w(i) - kTable.cell_gap),
                        column_x(i), y, theme.muted);
    hh = std::max(hh, s.y);
  }
  // The rule lies 6 below the tallest heading, and y then moves to the rule's top, not past it;
  // rows allow for that 1 of overlap.
  out.rect({{kRightX, y + hh + 6}, {kRightEnd, y + hh + 7}}, theme.line);
  y += hh + 6;

  // A row's cells are all laid out before any is added, because the stripe behind them needs the
  // tallest cell's height and must come first in the list.
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto& cells = table.rows[r];
    std::vector<std::shared_ptr<const Galley>> laid;
    std::vector<Color> colours;
    float m = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // One mark anywhere makes the whole cell heavy and accented, not just the marked words.
      const bool bold = cells[i].find("**") != std::string::npos;
      const Color c = bold ? theme.accent_live : i == 0 ? kTextColor : theme.muted;
      // Cells past the header's columns take the last column's width.
      const std::size_t col = n == 0 ? 0 : std::min(i, n - 1);
      auto g = out.type.layout(text_job(without_bold_marks(cells[i]), bold ? TextWeight::w800 : TextWeight::w600,
                                        kTable.cell_size, c, 0, column_w(col) - kTable.cell_gap, 18.0f));
      m = std::max(m, g->size.y);
      laid.push_back(std::move(g));
      colours.push_back(c);
    }
    // Stripes the second, fourth and later even rows. The stripe starts at y + 1 because the rule
    // above fills the first unit.
    if (r % 2 == 1)
      out.rect({{kRightX, y + 1}, {kRightEnd, y + m + kTable.row_pad}}, fade_color(theme.accent_live, 0.05f));
    for (std::size_t i = 0; i < laid.size(); ++i) {
      const float x = column_x(i);
      const ImVec2 s = laid[i]->size;
      const Rect at{{x, y + kTable.cell_top}, {x + s.x, y + kTable.cell_top + s.y}};
      out.list.push_back({PageItem::Kind::Text, {}, at, laid[i], colours[i]});
    }
    // A tallest cell of 18 gives a row of 32: 7 above the text, 18 of text and 7 below.
    const float rule = y + m + kTable.row_pad;
    out.rect({{kRightX, rule}, {kRightEnd, y + m + (kTable.row_pad + 1)}}, fade_color(theme.line, 0.6f));
    y += m + kTable.row_pad;
  }
  return y + 6;
}

}  // namespace

// The release's own icon wins over the keyword search. The result may point into the section, so
// it must not outlive it; Items::icon makes its own copy.
std::string_view section_icon(const Section& section) {
  if (!section.icon.empty()) return section.icon;
  const std::string lower = unicode_lower(section.title);
  for (const Keyword& k : kIconTable)
    if (lower.find(k.word) != std::string::npos) return k.icon;
  return "news";
}

// Compares the whole lowered title, unlike the icon search: "Engine" is steel, while "Engine nova"
// has the engine icon but the accent colour. The mark icon overrides the title.
Color heading_color(const Theme& theme, std::string_view icon, std::string_view title) {
  if (icon == "mark") return theme.accent_live;
  const std::string t = unicode_lower(title);
  if (t == "engine") return kSteel;
  if (t == "servidor") return mix_rgb(theme.accent_live, 0.5f, kTextColor);
  if (t == "snap dash") return kGold;
  if (t == "correcoes" || t == "correções") return kDanger;
  if (t == "desempenho") return kOnline;
  if (t == "pendências conhecidas") return kGold;
  return theme.accent_live;
}

// Expects a width measured at kVersionSize and shrinks in proportion: a widest word of 160 gives
// 20.8 × 122 / 160, about 15.9. Narrower words are never enlarged.
float version_text_size(float widest) { return widest > kLeftWidth ? kVersionSize * kLeftWidth / widest : kVersionSize; }

bool is_upcoming_tag(std::string_view tag) { return ascii_iequal(tag, "EM BREVE"); }

// Serves sections and sub-sections alike, in the fixed order paragraph, items, table. Empty parts
// add nothing, so a section without content returns y unchanged.
float layout_changelog_section(Typesetter& type, const Theme& theme, std::vector<PageItem>& items,
                               const Section& section, float y, bool highlights) {
  Items out{type, items};
  // Paragraph.
  if (!section.text.empty()) {
    ImVec2 s = out.text(markup_job(section.text, 13.6f, theme.muted, theme.accent_live, kRightWidth, 19.5f), kRightX,
                        y, theme.muted);
    y += s.y + 8;
  }
  // Items: highlight boxes, or bullets (sub-items behind "> ").
  for (const std::string& item : section.items) {
    if (highlights) {
      auto g = type.layout(markup_job(item, kBodySize, kTextColor, theme.accent_live, kItem.box_text_w, kBodyLine));
      const float h = g->size.y, box_h = h + 2 * kItem.box_pad;
      const float box_bottom = y + h + 2 * kItem.box_pad;
      // Background, bar, then text: this order keeps the bar and the words visible.
      out.rect({{kRightX, y}, {kRightEnd, box_bottom}}, mix_rgb(theme.accent_live, 0.08f, theme.panel));
      out.rect({{kRightX, y}, {kRightX + kItem.bar_w, box_bottom}}, theme.accent_live);
      const float tx = kItem.box_text_x, ty = y + kItem.box_pad;
      items.push_back({PageItem::Kind::Text, {}, {{tx, ty}, {tx + g->size.x, ty + h}}, g, kTextColor});
      y += box_h + kItem.box_gap;
      continue;
    }
    // The space is part of the marker: an item starting with ">" alone stays a normal bullet and
    // keeps the sign.
    const bool sub = item.starts_with("> ");
    const std::string_view body = sub ? std::string_view(item).substr(2) : std::string_view(item);
    const float d = sub ? kItem.sub_indent : 0, size = sub ? 13.4f : kBodySize, half = sub ? 2 : 2.5f;
    const Color dot = sub ? theme.muted : theme.accent_live;
    // Taking the indent off the width makes both levels end at 794: 163 + 16 + 615, or 163 + 18 +
    // 16 + 597.
    auto g = type.layout(markup_job(body, size, kTextColor, theme.accent_live, kItem.bullet_text_w - d, kBodyLine));
    const ImVec2 c{kRightX + d + kItem.dot_x, y + kItem.dot_y};
    out.rect({{c.x - half, c.y - half}, {c.x + half, c.y + half}}, dot);
    const float x = kRightX + d + kItem.text_after_dot;
    items.push_back({PageItem::Kind::Text, {}, {{x, y}, {x + g->size.x, y + g->size.y}}, g, kTextColor});
    y += g->size.y + 4;
  }
  // Table.
  if (section.table) return layout_table(out, theme, *section.table, y);
  return y;
}

// The two columns are laid out independently and meet only in the height, so a long version, date
// and tag can set it as well as the sections.
ReleaseCard layout_release_card(Typesetter& type, const Theme& theme, const Release& rel) {
  ReleaseCard card;
  Items out{type, card.items};

  // Left column: version (its widest word fits 122), date, tag pill.
  float widest = 0;
  {
    std::size_t i = 0;
    const std::string_view v = rel.version;
    while (i < v.size()) {
      while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\n' || v[i] == '\r')) ++i;
      std::size_t j = i;
      while (j < v.size() && !(v[j] == ' ' || v[j] == '\t' || v[j] == '\n' || v[j] == '\r')) ++j;
      // Measured word by word because text can wrap at the spaces; only a single word wider than
      // the column forces a smaller size.
      if (j > i) widest = std::max(widest, text_width(type, v.substr(i, j - i), TextWeight::disp, kVersionSize, 0));
      i = j;
    }
  }
  const float s = version_text_size(widest);
  const float vh =
      out.text(text_job(rel.version, TextWeight::disp, s, theme.accent_live, 0, kLeftWidth, s * 1.1f), kLeftX, kPad,
               theme.accent_live)
          .y;
  // The version starts at 16, so its text ends at vh + 16 and the date follows 6 below.
  out.text(text_job(rel.date, TextWeight::w700, 12, theme.muted, 0, kLeftWidth), kLeftX, vh + 22, theme.muted);
  float left_bottom = vh + 38;
  if (!rel.tag.empty()) {
    const Color pill = is_upcoming_tag(rel.tag) ? theme.accent_live : kGold;
    const float tw = text_width(type, rel.tag, TextWeight::w800, 9.92f, 0.99f);
    // The pill runs from 17 to tw + 29, which leaves 6 on each side of the tag, and is 15 high.
    const Rect r{{kLeftX, vh + 44}, {tw + 29, vh + 59}};
    out.rect(r, pill);
    auto g = type.layout(text_job(rel.tag, TextWeight::w800, 9.92f, theme.on_accent, 0.99f));
    const ImVec2 at{r.center().x - g->size.x / 2, r.center().y - g->size.y / 2};
    card.items.push_back({PageItem::Kind::Text, {}, {at, {at.x + g->size.x, at.y + g->size.y}}, g, theme.on_accent});
    left_bottom = vh + 63;
  }

  // Right column: title, intro, sections.
  float n = kPad;
  // n becomes the title's height plus 24: the 16 it starts at and a gap of 8. Without a title the
  // intro or first section starts at 16.
  if (!rel.title.empty())
    n = out.text(text_job(rel.title, TextWeight::disp, 19, kTextColor, 0, kRightWidth, 22.0f), kRightX, kPad,
                 kTextColor)
            .y +
        24;
  if (!rel.intro.empty())
    n += out.text(markup_job(rel.intro, kBodySize, theme.muted, theme.accent_live, kRightWidth, kBodyLine), kRightX, n,
                  theme.muted)
             .y +
         16;
  for (std::size_t j = 0; j < rel.sections.size(); ++j) {
    const Section& sec = rel.sections[j];
    const float y0 = n + (j > 0 ? 18 : 0);
    const std::string_view icon = section_icon(sec);
    const Color c = heading_color(theme, icon, sec.title);
    out.icon(icon, {{kRightX, y0}, {kRightX + kIconSize, y0 + kIconSize}}, c);
    // Laid out here only for its size: the height centres the title on the icon, and the width
    // places the note and the rule.
    auto title = type.layout(text_job(sec.title, TextWeight::w800, 15, kTextColor, 0));
    float x = kHeadingX;
    out.text(text_job(sec.title, TextWeight::w800, 15, kTextColor, 0), x, y0 + kIconSize / 2 - title->size.y / 2,
             kTextColor);
    x += title->size.x;
    if (!sec.note.empty()) {
      auto note = type.layout(text_job(sec.note, TextWeight::w700, 12, theme.muted, 0));
      out.text(text_job(sec.note, TextWeight::w700, 12, theme.muted, 0), x + kHeadingGap,
               y0 + kIconSize / 2 - note->size.y / 2, theme.muted);
      x += note->size.x + kHeadingGap;
    }
    x += 12;
    // The rule fills what is left of the line, level with the icon's middle; a heading that
    // already reaches the edge gets none.
    if (x < kRightEnd) out.rect({{x, y0 + 9}, {kRightEnd, y0 + 10}}, fade_color(c, 0.35f));
    n = layout_changelog_section(type, theme, card.items, sec, y0 + 28, sec.kind == "highlights");
    // One level of sub-sections is drawn.
    for (const Section& sub : sec.subs) {
      const float y = n + 8;
      const ImVec2 ts =
          out.text(text_job(sub.title, TextWeight::w800, 12.8f, theme.accent_live, 0.3f, kRightWidth), kRightX, y,
                   theme.accent_live);
      // The note shares the title's line. A title 200 wide leaves it 421 to wrap in; one of 600
      // would leave 21, so the floor of 80 applies.
      if (!sub.note.empty())
        out.text(text_job(sub.note, TextWeight::w600, 11.5f, theme.muted, 0, std::max(kRightWidth - ts.x - 10, 80.0f)),
                 kRightX + ts.x + 8, y + 1, theme.muted);
      n = layout_changelog_section(type, theme, card.items, sub, y + ts.y + 6, false);
    }
  }

  // The taller column decides, and the padding matches the one at the top.
  card.height = std::max(left_bottom, n) + kPad;
  card.outline = is_upcoming_tag(rel.tag) ? theme.accent_live : !rel.tag.empty() ? kGold : theme.line;
  return card;
}

float draw_news_page(App& app, Gui&, const Theme& theme, const PageView& view) {
  // The list is never changed in place; a handle keeps it alive for the frame.
  const ReleaseList list = view.page == Page::upcoming ? app.snapshot.upcoming : app.snapshot.changelog;
  if (!list || list->empty()) return kEmptyHeight;
  const Painter& p = view.painter;
  Typesetter& type = p.type();
  // Needed only to choose the mark's bitmap by real pixels: 18 units at a scale of 2 ask for 36. A
  // scale of 0 is taken as 1.
  const float ppp = ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1;

  float card_y = kFirstCardY;
  for (const Release& rel : *list) {
    // Laid out even when the card is out of view, because its height places the cards after it.
    const ReleaseCard card = layout_release_card(type, theme, rel);
    const float h = card.height;
    const float t = card_y + view.y_offset;
    // A card at -300 with a height of 250 ends at -50 and is skipped; one that is partly visible
    // is painted whole.
    if (t < kDrawnBelow && t + h > 0) {
      const Rect r{{kCardLeft, t}, {kCardRight, t + h}};
      paint_rect(p, r, theme.panel_dark);
      paint_rect_inner_outline(p, r, 1, card.outline);
      const float divider = kCardLeft + kDividerX;
      paint_rect(p, {{divider - 0.5f, t + kPad}, {divider + 0.5f, t + h - kPad}}, theme.line);
      const ImVec2 shift{kCardLeft, t};
      for (const PageItem& item : card.items) {
        const Rect at = item.rect.translate(shift);
        switch (item.kind) {
          case PageItem::Kind::Text:
            if (item.galley && !item.galley->rows.empty()) paint_galley(p, at.min, *item.galley);
            break;
          case PageItem::Kind::Rect: paint_rect(p, at, item.color); break;
          case PageItem::Kind::Icon:
            // The mark is two images painted one over the other, the first in the heading's colour
            // and the second in the logo's gold. One index picks from both, so colour and gold
            // must run parallel to sizes. With no sizes loaded, the plain icon stands in.
            if (item.icon == "mark" && !app.mark.sizes.empty()) {
              const std::size_t i = pick_image_size(app.mark.sizes, at.width() * ppp);
              paint_legend_art(p, {}, app.mark.colour[i], at, item.color);
              paint_legend_art(p, {}, app.mark.gold[i], at, kLogoGold);
            } else {
              paint_icon(p, item.icon, at, item.color);
            }
            break;
        }
      }
    }
    card_y += h + kCardGap;
  }
  // Turns the page position after the last card, its gap included, into a height counted from the
  // page area's top, with 10 more below.
  return card_y - page_area::kTop + 10;
}

}  // namespace tl
