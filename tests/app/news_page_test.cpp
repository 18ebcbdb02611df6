/*
 * Checks the news page's layout by its output: lists of positioned, coloured items, with no
 * drawing involved. The tests build a Release or Section by hand, lay it out, pick the items of
 * one kind and compare places, colours and text. Section layout fills a vector the caller holds
 * and returns the y where it ended; card layout returns its items together with a height. Text
 * heights vary with the font, so they are read back from the items and fixed gaps are added to
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/pages/news_page.h"
#include "gfx/fixture.h"

namespace tl {
namespace {

const Theme kTheme = build_theme(kDefaultThemeColor, 0);

// Keeps layout order, so an index into the result is the nth item of that kind. The pointers aim
// into the caller's vector and dangle once it is cleared or grows, so filter again after each
// layout.
std::vector<const PageItem*> of_kind(const std::vector<PageItem>& items, PageItem::Kind kind) {
  std::vector<const PageItem*> out;
  for (const PageItem& i : items)
    if (i.kind == kind) out.push_back(&i);
  return out;
}

std::u32string glyphs(const Galley& g) {
  std::u32string s;
  for (const PlacedGlyph& p : g.glyphs) s += p.cp;
  return s;
}

TEST(NewsPage, SectionIconsAndHeadingColours) {
  struct Case {
    const char* title;
    const char* own_icon;
    const char* icon;
    Color color;
  };
  // Title matching ignores case, accented letters included, but not the accents: "correcoes"
  // misses "fix" and falls back to the "news" icon. The colour judges the title separately, so
  // that row is still kDanger, as is "Correções" with its own "star" icon.
  const Case cases[] = {
      {"Correções", "", "fix", kDanger},
      {"CORREÇÕES", "", "fix", kDanger},
      {"Nova identidade visual", "", "mark", kTheme.accent_live},
      {"Xyz", "", "news", kTheme.accent_live},
      {"Engine", "", "engine", rgb(0x9FB0C8)},
      {"Servidor", "", "server", mix_rgb(kTheme.accent_live, 0.5f, kTextColor)},
      {"Snap Dash", "", "bandage", kGold},
      {"Desempenho", "", "speed", kOnline},
      {"Pendências conhecidas", "", "warning", kGold},
      {"correcoes", "", "news", kDanger},
      // The first keyword of the table wins; an own icon wins over all.
      {"Comunidade no launcher", "", "gem", kTheme.accent_live},
      {"Correções", "star", "star", kDanger},
      {"Qualquer", "mark", "mark", kTheme.accent_live},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Section s;
    s.title = c.title;
    s.icon = c.own_icon;
    EXPECT_EQ(section_icon(s), c.icon);
    EXPECT_EQ(heading_color(kTheme, section_icon(s), c.title), c.color);
  }
}

TEST(NewsPage, VersionSizeAndTags) {
  test::GfxFrame f;
  EXPECT_LT(text_width(f.type(), "1.0.18", TextWeight::disp, 20.8f, 0), 122);
  EXPECT_FLOAT_EQ(version_text_size(text_width(f.type(), "1.0.18", TextWeight::disp, 20.8f, 0)), 20.8f);
  // Text wider than 122 shrinks in proportion: 20.8 * 122 / 244 = 10.4. At exactly 122 it keeps
  // the full size.
  EXPECT_FLOAT_EQ(version_text_size(244), 10.4f);
  EXPECT_FLOAT_EQ(version_text_size(122), 20.8f);

  struct Case {
    const char* tag;
    bool pill;
    Color colour;
  };
  // The whole tag is compared, ignoring case: one added "!" turns "EM BREVE" from accent to gold.
  // An empty tag gives no pill.
  const Case cases[] = {{"em breve", true, kTheme.accent_live},
                        {"EM BREVE", true, kTheme.accent_live},
                        {"EM BREVE!", true, kGold},
                        {"NOVO", true, kGold},
                        {"", false, kTheme.line}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Release r;
    r.version = "1.0.18";
    r.date = "9 dez 2026";
    r.tag = c.tag;
    ReleaseCard card = layout_release_card(f.type(), kTheme, r);
    EXPECT_EQ(card.outline, c.colour);
    auto rects = of_kind(card.items, PageItem::Kind::Rect);
    ASSERT_EQ(rects.size(), c.pill ? 1u : 0u);
    // The first item's height is the part that varies with the font. A pill spans vh + 44 to vh +
    // 59 and the card ends 4 + 16 below it; without one the card is 25 shorter, 38 in place of 63.
    const float vh = card.items[0].rect.height();
    if (c.pill) {
      EXPECT_EQ(rects[0]->color, c.colour);
      EXPECT_FLOAT_EQ(rects[0]->rect.min.y, vh + 44);
      EXPECT_FLOAT_EQ(rects[0]->rect.max.y, vh + 59);
      EXPECT_FLOAT_EQ(card.height, vh + 63 + 16);
    } else {
      EXPECT_FLOAT_EQ(card.height, vh + 38 + 16);
    }
  }
}

TEST(NewsPage, ItemsSubItemsAndHighlights) {
  test::GfxFrame f;
  std::vector<PageItem> items;
  Section s;
  // The "> " prefix makes a sub-item and is cut from the text. Dot and text both move 18 right:
  // 166 to 184 and 179 to 197.
  s.items = {"Um item", "> sub", "> "};
  float y = layout_changelog_section(f.type(), kTheme, items, s, 100, false);
  auto dots = of_kind(items, PageItem::Kind::Rect);
  auto texts = of_kind(items, PageItem::Kind::Text);
  ASSERT_EQ(dots.size(), 3u);
  ASSERT_EQ(texts.size(), 3u);
  // A bullet: 5-point accent square; a sub-item: indented 4-point muted square.
  EXPECT_EQ(dots[0]->color, kTheme.accent_live);
  EXPECT_FLOAT_EQ(dots[0]->rect.width(), 5);
  EXPECT_FLOAT_EQ(dots[0]->rect.center().x, 166);
  EXPECT_FLOAT_EQ(dots[0]->rect.center().y, 110.5f);
  EXPECT_FLOAT_EQ(texts[0]->rect.min.x, 179);
  EXPECT_EQ(dots[1]->color, kTheme.muted);
  EXPECT_FLOAT_EQ(dots[1]->rect.width(), 4);
  EXPECT_FLOAT_EQ(dots[1]->rect.center().x, 184);
  EXPECT_FLOAT_EQ(texts[1]->rect.min.x, 197);
  EXPECT_EQ(glyphs(*texts[1]->galley), U"sub");
  // "> " alone: an empty sub-item, its dot and no text.
  EXPECT_EQ(dots[2]->color, kTheme.muted);
  EXPECT_TRUE(texts[2]->galley->glyphs.empty());
  float expect = 100;
  for (auto* t : texts) expect += t->rect.height() + 4;
  EXPECT_FLOAT_EQ(y, expect);

  items.clear();
  s.items = {"Destaque"};
  // Highlighted, the item gets a filled box and a bar 3 wide. The text starts 9 down (50 + 9 = 59)
  // and the box ends 9 below it, hence h + 18; the returned y leaves 6 more.
  y = layout_changelog_section(f.type(), kTheme, items, s, 50, true);
  auto boxes = of_kind(items, PageItem::Kind::Rect);
  auto text = of_kind(items, PageItem::Kind::Text);
  ASSERT_EQ(boxes.size(), 2u);
  ASSERT_EQ(text.size(), 1u);
  const float h = text[0]->rect.height();
  EXPECT_EQ(boxes[0]->rect.max.x, 794);
  EXPECT_FLOAT_EQ(boxes[0]->rect.max.y, 50 + h + 18);
  EXPECT_EQ(boxes[0]->color, mix_rgb(kTheme.accent_live, 0.08f, kTheme.panel));
  EXPECT_FLOAT_EQ(boxes[1]->rect.width(), 3);
  EXPECT_FLOAT_EQ(text[0]->rect.min.x, 179);
  EXPECT_FLOAT_EQ(text[0]->rect.min.y, 59);
  EXPECT_FLOAT_EQ(y, 50 + h + 24);
}

TEST(NewsPage, Tables) {
  test::GfxFrame f;
  std::vector<PageItem> items;
  Section s;
  s.table = Table{{"Antes", "ações"}, {{"a", "**forte**"}, {"b", "c"}}};
  float y = layout_changelog_section(f.type(), kTheme, items, s, 0, false);
  // Cells come out row by row: 0 and 1 are the header, 2 and 3 the first row, 4 and 5 the second.
  auto texts = of_kind(items, PageItem::Kind::Text);
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(glyphs(*texts[0]->galley), U"ANTES");
  EXPECT_EQ(glyphs(*texts[1]->galley), U"AÇÕES");
  EXPECT_FLOAT_EQ(texts[1]->rect.min.x, 163 + 290.26f);
  // The bold cell: the word alone, heavy, in the accent.
  EXPECT_EQ(glyphs(*texts[3]->galley), U"forte");
  EXPECT_EQ(texts[3]->color, kTheme.accent_live);
  EXPECT_EQ(texts[3]->galley->glyphs.front().color, kTheme.accent_live);
  // Plain cells take the text colour in the first column and the muted one in the second; bold
  // overrides that.
  EXPECT_EQ(texts[2]->color, kTextColor);
  EXPECT_EQ(texts[5]->color, kTheme.muted);
  // Header rule, row separators, and the band of the second row.
  auto rects = of_kind(items, PageItem::Kind::Rect);
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[2]->color, fade_color(kTheme.accent_live, 0.05f));
  EXPECT_FLOAT_EQ(y, rects[3]->rect.min.y + 6);

  // No header cells: the rule at y + 10, the rows below it.
  items.clear();
  s.table = Table{{}, {{"só"}}};
  layout_changelog_section(f.type(), kTheme, items, s, 40, false);
  rects = of_kind(items, PageItem::Kind::Rect);
  ASSERT_GE(rects.size(), 1u);
  EXPECT_FLOAT_EQ(rects[0]->rect.min.y, 50);
  EXPECT_FLOAT_EQ(of_kind(items, PageItem::Kind::Text)[0]->rect.min.y, 50 + 7);
}

TEST(NewsPage, CardOfSectionsAndSubSections) {
  test::GfxFrame f;
  Release r;
  r.version = "1.0.18";
  r.title = "Título";
  r.intro = "Intro";
  Section a;
  a.title = "Correções";
  a.note = "nota";
  a.items = {"x"};
  Section sub;
  sub.title = "Sub";
  sub.items = {"y"};
  Section subsub;
  subsub.title = "Não aparece";
  // Each parent stores a copy, so a section must be complete before it goes into the one above it.
  sub.subs = {subsub};
  a.subs = {sub};
  Section b;
  b.title = "Outra";
  r.sections = {a, b};
  ReleaseCard card = layout_release_card(f.type(), kTheme, r);
  auto icons = of_kind(card.items, PageItem::Kind::Icon);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0]->icon, "fix");
  EXPECT_EQ(icons[0]->color, kDanger);
  EXPECT_EQ(icons[1]->icon, "news");
  // The second section starts 18 below the end of the first.
  auto texts = of_kind(card.items, PageItem::Kind::Text);
  // Finds where the first section ends without relying on item order: the lowest text bottom above
  // the second icon. The 4 added below is the gap after an item.
  float last_bottom = 0;
  for (auto* t : texts)
    if (t->rect.max.y < icons[1]->rect.min.y) last_bottom = std::max(last_bottom, t->rect.max.y);
  EXPECT_FLOAT_EQ(icons[1]->rect.min.y, last_bottom + 4 + 18);
  // Nothing of the second level of sub-sections.
  for (auto* t : texts) EXPECT_NE(glyphs(*t->galley), U"Não aparece");
  // The heading rule in the heading colour, faded.
  bool rule = std::any_of(card.items.begin(), card.items.end(), [](const PageItem& i) {
    return i.kind == PageItem::Kind::Rect && i.color == fade_color(kDanger, 0.35f) && i.rect.max.x == 794;
  });
  EXPECT_TRUE(rule);
  // "Outra" has only a title, so its section is 28 high; the last 16 closes the card.
  EXPECT_FLOAT_EQ(card.height, icons[1]->rect.min.y + 28 + 16);
}

}  // namespace
}  // namespace tl
