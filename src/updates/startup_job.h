#pragma once
// The start-up backbone, run once on a thread of its own while the window
// shows the splash: packs, game detection, the original game file given back
// after a run that ended while it was patched, inspection, then the server
// status monitor, the update job and the engine check.
//
// startup_phase as the splash sees it:
//   0  deleting the self-update's "old" file, loading the packs
//   1  finding the game installs
//   2  giving back a leftover patch, inspecting the game file
//   3  done (startup_done set); the updates may still be running
#include <functional>
#include <optional>
#include <string>

#include "core/repaint.h"
#include "core/settings.h"
#include "records/work_state.h"
#include "updates/update_job.h"

namespace tl {

inline constexpr const char* kRestoreFailedTitle = "Não deu pra devolver os arquivos";
inline constexpr const char* kOriginalsBackNotice = "Arquivos originais do jogo devolvidos.";
inline constexpr const char* kLogStatusMonitorNotStarted = "status: o monitor do servidor não iniciou";

// What the job starts beside itself; tests replace them.
struct StartupHooks {
  UpdateHooks update = default_update_hooks();  // its exe_path also names the "old" file
  // Starts server_status_loop on a thread of its own; false when it could not.
  std::function<bool(Settings, WorkStateRef, Repaint)> start_status_monitor;
  // Default spawn_engine_build_job.
  std::function<void(WorkStateRef, Repaint, std::optional<std::string> engine_dir, bool wanted)> spawn_engine_build;
};

// The real ones.
StartupHooks default_startup_hooks();

// The thread body started by create_app. Never fails: every step absorbs its
// own errors into WorkState or the log. Ends packs_updating last, unless the
// update job restarted the program.
void startup_detection_job(Settings settings, WorkStateRef work, Repaint repaint, bool want_steam);
void startup_detection_job(Settings settings, WorkStateRef work, Repaint repaint, bool want_steam,
                           const StartupHooks& hooks);

}  // namespace tl
