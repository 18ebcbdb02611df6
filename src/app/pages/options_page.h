#pragma once
// The options page (page 4): one column of cards. Every control writes its
// App field and saves launcher.conf at once; the slow actions (folder
// dialogs, cache cleaning, inspection, revert) run as jobs on their own
// threads. A folder job never saves a settings list of its own: it hands
// its key change back through WorkState's settings_changes and the frame
// applies it to the window's list, so a later save keeps it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/frame/page_area.h"
#include "core/repaint.h"
#include "core/result.h"
#include "gfx/geometry.h"
#include "records/work_state.h"

namespace tl {

struct App;
class Gui;
class Painter;
struct Theme;

// The page function the page area calls; returns the content height
// (1047, or 1227 with the colour picker open).
float draw_options_page(App& app, Gui& gui, const Theme& theme, const PageView& view);

// The common frame of a card: its rectangle and the y its control centres on.
struct SectionCard {
  Rect card;
  float line_y = 0;
};
SectionCard draw_section_header(float x, float origin_y, const Theme& theme, const Painter& p, float top_offset,
                                float height, std::string_view title, std::optional<std::string_view> subtitle);

// "{} MB", the builder's usage in MiB rounded to the nearest; "0 MB" when unknown or 0.
std::string tools_usage_text(std::optional<std::uint64_t> bytes);

// The folder jobs' work after the dialog: the chosen folder checked and, when
// it holds the game (or the engine), the key change, the notice and the new
// record written to WorkState in one lock; otherwise the dialog's message.
// Any job thread; repaints at the end.
void apply_game_folder(const std::filesystem::path& folder, const WorkStateRef& work, const Repaint& repaint);
void apply_engine_folder(const std::filesystem::path& folder, const WorkStateRef& work, const Repaint& repaint);

// Thread bodies of the two ALTERAR buttons: the folder dialog, then the above.
void change_game_folder_job(WorkStateRef work, Repaint repaint);
void change_engine_folder_job(WorkStateRef work, Repaint repaint);

// The start-with-system switch pressed while it shows `on`: the entry is
// registered or removed for this executable. Returns the value the switch
// shows afterwards (on only when the entry really is there) and, on
// failure, the text saying why.
struct AutostartResult {
  bool on = false;
  std::optional<std::string> error;
};
AutostartResult switch_start_with_system(bool currently_on);
// Whether the entry for this executable is registered now.
bool start_with_system_active();

}  // namespace tl
