/*
 * Feeds hand-built ranking and player data to hours_page_plan and compares the layout it returns,
 * with no window or server involved. Each test fills an HoursData, where an unset top or me stands
 * for data not there yet, then reads rows, texts, button flags and y positions from the plan. The
 * expected numbers share one layout: rows start at 309 and step by 38, and the content ends 8 + 72
 * below the last row.
 */
#include <gtest/gtest.h>

#include "app/pages/hours_page.h"

namespace tl {
namespace {

using Summary = HoursPagePlan::Summary;

// Ranks continue across pages of 20, so page 2 starts at 21 and page 3 at 41. Page 0 is ranked
// like page 1, since page - 1 would wrap around in an unsigned type.
RankingPage page_of(std::size_t rows, std::uint64_t page, std::uint64_t total, bool more) {
  RankingPage p{{}, page, total, more};
  for (std::size_t i = 0; i < rows; ++i)
    p.entries.push_back({"P" + std::to_string(i + 1), (page > 0 ? page - 1 : 0) * 20 + i + 1, 600 - i, 10});
  return p;
}

TEST(HoursPage, PageLineButtonsAndHeights) {
  struct Case {
    const char* name;
    std::optional<RankingPage> top;
    std::string line;
    bool prev, next;
    float height;
  };
  // The page count is the total over 20, rounded up: 41 gives 3. A total of 0 beside one entry
  // still gives 1. In these cases next follows the more flag, not the total.
  const Case cases[] = {
      {"one entry, no total", page_of(1, 1, 0, false), "PÁGINA 1 DE 1", false, false, 309 + 38 + 8 + 72},
      {"total 41", page_of(20, 2, 41, true), "PÁGINA 2 DE 3", true, true, 309 + 760 + 8 + 72},
      {"20 entries and more: 1149", page_of(20, 1, 400, true), "PÁGINA 1 DE 20", false, true, 1149},
      {"page 0 reads as 1", page_of(3, 0, 60, true), "PÁGINA 1 DE 3", false, true, 309 + 3 * 38 + 8 + 72},
      {"last page", page_of(1, 3, 41, false), "PÁGINA 3 DE 3", true, false, 309 + 38 + 8 + 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HoursData d;
    d.top = c.top;
    HoursPagePlan plan = hours_page_plan(d);
    EXPECT_FALSE(plan.box_text);
    EXPECT_EQ(plan.page_line, c.line);
    EXPECT_EQ(plan.prev, c.prev);
    EXPECT_EQ(plan.next, c.next);
    EXPECT_FLOAT_EQ(plan.content_height, c.height);
    EXPECT_FLOAT_EQ(plan.buttons_y, c.height - 72);
    EXPECT_FLOAT_EQ(plan.page_line_y, c.height - 56);
    // No player is set here, so the plan holds just the page's entries.
    ASSERT_EQ(plan.rows.size(), c.top->entries.size());
    for (std::size_t i = 0; i < plan.rows.size(); ++i) EXPECT_FLOAT_EQ(plan.rows[i].y, 309 + 38 * float(i));
  }
}

TEST(HoursPage, NoRankingYetOrAnEmptyOne) {
  HoursData d;
  HoursPagePlan plan = hours_page_plan(d);
  EXPECT_EQ(plan.box_text, "Carregando o ranking…");
  EXPECT_FLOAT_EQ(plan.content_height, 413);
  EXPECT_TRUE(plan.page_line.empty());
  EXPECT_FALSE(plan.prev || plan.next);

  // Page 2 with more set would light both buttons if the list had entries; an empty list keeps
  // them off.
  d.top = RankingPage{{}, 2, 0, true};
  plan = hours_page_plan(d);
  EXPECT_EQ(plan.box_text, "Ninguém no ranking ainda. Entre no jogo e o contador começa.");
  EXPECT_FLOAT_EQ(plan.content_height, 413);
  EXPECT_FALSE(plan.prev || plan.next);
}

TEST(HoursPage, SummaryStates) {
  struct Case {
    const char* name;
    std::optional<MyHours> me;
    bool not_linked, error;
    Summary summary;
    const char* text;
    bool ranked;
  };
  // Player data wins over not_linked, and not_linked wins over a failed request. The error still
  // shows through failed, whichever summary is chosen.
  const Case cases[] = {
      {"searching", std::nullopt, false, false, Summary::Searching, "Procurando as suas horas…", false},
      {"not linked",
       std::nullopt,
       true,
       true,
       Summary::NotLinked,
       "Para contar as suas horas, deixe JOGAR > Cliente em ENGINE, clique em JOGAR e espere o menu do jogo.",
       false},
      {"mine, ranked", MyHours{4, "Ana", 61, 1, 9}, true, false, Summary::Mine, "", true},
      {"mine, not ranked yet", MyHours{std::nullopt, "Ana", 0, 0, 9}, false, true, Summary::Mine, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HoursData d;
    d.me = c.me;
    d.not_linked = c.not_linked;
    d.error = c.error;
    HoursPagePlan plan = hours_page_plan(d);
    EXPECT_EQ(plan.summary, c.summary);
    EXPECT_EQ(plan.summary_text, c.text);
    EXPECT_EQ(plan.ranked, c.ranked);
    EXPECT_EQ(plan.failed, c.error);
  }
}

TEST(HoursPage, TheOwnRowIsMarkedOrAddedBelowTheList) {
  HoursData d;
  d.top = page_of(3, 1, 60, true);  // P1..P3, ranks 1..3

  // Listed: marked, no separator.
  d.me = MyHours{2, "P2", 599, 10, 60};
  HoursPagePlan plan = hours_page_plan(d);
  ASSERT_EQ(plan.rows.size(), 3u);
  EXPECT_FALSE(plan.rows[0].mine);
  EXPECT_TRUE(plan.rows[1].mine);
  EXPECT_FALSE(plan.separator_y);

  // Same name, other rank: not the player's row; ranked elsewhere, so the
  // separator and the own row follow the list.
  d.me = MyHours{42, "P2", 30, 5, 60};
  plan = hours_page_plan(d);
  // Stops the test on a wrong count, because rows[3] is read below.
  ASSERT_EQ(plan.rows.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(plan.rows[i].mine);
  // The list ends at 309 + 114 = 423, which puts the separator at 433, the own row at 443 and the
  // content's end at 561.
  EXPECT_FLOAT_EQ(*plan.separator_y, 309 + 3 * 38 + 4 + 6);
  EXPECT_FLOAT_EQ(plan.rows[3].y, 309 + 3 * 38 + 20);
  EXPECT_TRUE(plan.rows[3].mine);
  EXPECT_EQ(plan.rows[3].row, (RankingRow{"P2", 42, 30, 5}));
  EXPECT_FLOAT_EQ(plan.content_height, 309 + 3 * 38 + 20 + 38 + 8 + 72);

  // Not ranked yet: no extra row, even with entries.
  d.me = MyHours{std::nullopt, "P2", 0, 0, 60};
  plan = hours_page_plan(d);
  EXPECT_EQ(plan.rows.size(), 3u);
  EXPECT_FALSE(plan.separator_y);
  // The name P2 is in the list, but without a rank it marks nothing.
  for (const auto& r : plan.rows) EXPECT_FALSE(r.mine);
}

}  // namespace
}  // namespace tl
