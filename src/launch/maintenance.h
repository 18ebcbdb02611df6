#pragma once
// The game-file maintenance jobs: give back the file from before the game
// changed, fix the game's window preferences, inspect again with a verdict in
// words, undo everything. One at a time, admitted by maintenance_busy.
#include <filesystem>
#include <functional>
#include <string>

#include "core/repaint.h"
#include "records/game_records.h"
#include "records/work_state.h"

namespace tl {

struct WindowFixRequest {
  std::filesystem::path prefs_folder;   // "Local Store" of the game's preferences
  std::filesystem::path delete_target;  // prefs_folder itself or one file inside it
  std::filesystem::path backup_folder;  // a sibling that does not exist yet
  std::string note;                     // for the window's confirmation dialog
};

// Admission on the window thread: false (and nothing started) while one runs;
// otherwise the job runs on a thread of its own.
bool start_maintenance_job(const WorkStateRef& work, std::function<void()> job);

void restore_previous_game_file_job(ClassicLaunchQuestion question, bool restore, WorkStateRef work, Repaint repaint,
                                    bool want_steam);
void fix_game_window_job(WindowFixRequest request, WorkStateRef work, Repaint repaint, bool want_steam);
void reinspect_game_job(GameInstall install, WorkStateRef work, Repaint repaint, bool want_steam);
void revert_game_job(GameInstall install, WorkStateRef work, Repaint repaint, bool want_steam);

// Tests only: runs between the window fix's copy and its second game check.
void set_after_window_backup_hook(std::function<void()> hook);

// The reinspection's verdict in words.
std::string inspection_notice(const SwfInspection& inspection);

}  // namespace tl
