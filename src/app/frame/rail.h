#pragma once
// The navigation rail (x 0 to 200): the logo, the page entries, the
// problem-report button and the footer with the launcher's version and its
// update state. The pure pieces decide rows, badge, update line and the
// heart's beat; draw_rail paints them and returns the clicks, which
// apply_rail_action turns into page changes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame/page_area.h"
#include "patchlib/release_notes.h"
#include "records/work_state.h"

namespace tl {

struct App;
class Gui;
struct Theme;

inline constexpr Page kRailSeparator = Page(255);

struct RailRow {
  std::size_t index = 0;  // in the fixed table: the id "nav" and this index
  Page page = Page::play;  // kRailSeparator for the separator
  std::string_view label;
  float y = 0;            // top of the row
  bool operator==(const RailRow&) const = default;
};

// The rows from y 77: "Horas" only while the hours service is there.
std::vector<RailRow> rail_rows(bool hours_available);

// The badge on "Novidades": the count of tagged releases (at most 9) while
// the news are not marked seen; none at 0.
std::optional<std::string> news_badge(const std::vector<Release>& changelog, bool news_seen_current);

enum class FooterTone : std::uint8_t { muted, accent, gold, danger };
struct UpdateLine {
  std::string text;
  FooterTone tone = FooterTone::muted;
  bool operator==(const UpdateLine&) const = default;
};
// The footer's line for the update job's state (none: not started yet).
UpdateLine update_line(const std::optional<UpdateStatus>& status);

// The heart's scale at time now while the pointer is over the credit line.
float heart_beat(double now);

// What was clicked on the rail in one frame: an entry's page, or
// REPORTAR PROBLEMA.
struct RailAction {
  std::optional<Page> page;
  bool report = false;
};

// Draws the rail from the App's snapshot. Window thread.
RailAction draw_rail(App& app, Gui& gui, const Theme& theme, double now);
// Changes page (marking the news seen on their first visit) or opens the
// report form.
void apply_rail_action(App& app, Gui& gui, const RailAction& action);

}  // namespace tl
