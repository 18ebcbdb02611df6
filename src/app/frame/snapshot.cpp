/*
 * Moves data from the shared work state to the window once a frame. exchange_work_state copies the
 * fields to show, works out the store and file-ready flags, and empties the mailboxes in the same
 * pass, so a notice reaches one frame. The settings changes it hands over are written to the
 * window's own list by apply_settings_changes.
 */
#include "app/frame/snapshot.h"

#include <utility>

#include "game/detection.h"

namespace tl {

namespace {

bool file_ready(const GameFileState& game_file) {
  const auto* inspection = std::get_if<SwfInspection>(&game_file);
  return inspection && (inspection->patched_variant || inspection->original_from_pack);
}

}  // namespace

FrameExchange exchange_work_state(WorkState& w, bool want_steam) {
  FrameExchange out;
  out.notice = take(w.notice);
  out.renderer_used = take(w.renderer_used);
  // Exchanging with an empty list leaves the mailbox surely empty; a plain move would leave its
  // contents unspecified.
  out.settings_changes = std::exchange(w.settings_changes, {});

  WorkSnapshot& s = out.snapshot;
  s.builder_disk_usage = w.builder_disk_usage;
  s.server_status = w.server_status;
  s.build_progress = w.build_progress;
  s.selected_install = selected_game_install(w, want_steam);
  s.launch = w.launch;
  s.classic_launch = w.classic_launch;
  s.modal_message = w.modal_message;
  s.engine_info = w.engine_info;
  s.offered_version = w.offered_version;
  s.game_file = w.game_file;
  s.update_status = w.update_status;
  s.changelog = w.changelog_list;
  s.upcoming = w.upcoming_list;
  s.startup_phase = w.startup_phase;
  s.installs_known = w.installs_known;
  s.maintenance_busy = w.maintenance_busy;
  s.startup_done = w.startup_done;

  // A chosen install counts for its own store, so has_steam_install can be true while
  // steam_install is empty.
  bool chosen_steam = w.chosen_install && !w.chosen_install->is_ubisoft;
  bool chosen_ubisoft = w.chosen_install && w.chosen_install->is_ubisoft;
  s.has_steam_install = w.steam_install.has_value() || chosen_steam;
  s.has_ubisoft_install = w.ubisoft_install.has_value() || chosen_ubisoft;
  s.game_file_ready = file_ready(w.game_file);
  return out;
}

bool apply_settings_changes(Settings& settings, std::vector<std::pair<std::string, std::string>> changes) {
  // Moving the values out keeps the elements, so the emptiness test below still holds.
  for (auto& [key, value] : changes) set_setting(settings, key, std::move(value));
  return !changes.empty();
}

}  // namespace tl
