#pragma once
// Page 11, the play hours: a summary card with the player's own minutes and
// place, the ranking page the hours worker fetched, with the player's own
// row marked (or added below the list when it is on another page), the page
// line and the page buttons. The page only reads the shared hours state,
// copying it under its lock, and asks for another page when the user turns
// one. Window thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/frame/page_area.h"
#include "gfx/theme.h"
#include "horas/hours.h"

namespace tl {

class Painter;

// Where ranking rows go: row rectangle x from origin x + left over width, y
// from origin y + y to that + row_step − 4.
struct RankingRowLayout {
  float left = 222, origin_x = 0, origin_y = 0;
  float width = 816, row_step = 38;
  const Theme& theme;
  float minutes_right = 862, match_right = 1022;
};

// One ranking row: its card (the player's own row in the accent with a bar
// at the left), "#rank", the name (cut at 380 with "…"; "  (você)" on the
// own row) and the two durations right-aligned at the column edges.
void paint_ranking_row(const RankingRowLayout& layout, const Painter& p, float y, const RankingRow& row, bool is_me);

// What the page shows for one copy of the shared state (content y, unscrolled).
struct HoursPagePlan {
  enum class Summary { Searching, NotLinked, Mine };
  Summary summary = Summary::Searching;
  std::string summary_text;  // Searching and NotLinked
  bool ranked = false;       // Mine: a rank is known
  bool failed = false;       // the "last known value" line

  std::optional<std::string> box_text;  // no ranking page, or an empty one
  struct Row {
    float y;
    RankingRow row;
    bool mine;
  };
  std::vector<Row> rows;
  std::optional<float> separator_y;  // "·  ·  ·" before the player's own row below the list

  std::string page_line;    // "PÁGINA n DE m"
  float page_line_y = 0;    // its centre
  float buttons_y = 0;      // top of the page buttons
  bool prev = false, next = false;
  std::uint64_t shown_page = 1;
  float content_height = 0;
};
HoursPagePlan hours_page_plan(const HoursData& data);

// Draws the page from the shared data's copy; ANTERIOR or PRÓXIMA sets
// `turn_to` to the page it asks for.
float draw_hours_page(const HoursData& data, const Theme& theme, const PageView& view,
                      std::optional<std::uint64_t>& turn_to);
// Shows ranking page `page`: asks the server for it.
void turn_hours_page(App& app, Gui& gui, double now, std::uint64_t page);
// The page function the page area calls: draws, then turns the page asked for.
float hours_page(App& app, Gui& gui, const Theme& theme, const PageView& view);

}  // namespace tl
