#include "updates/startup_job.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <variant>
#include <vector>

#include "core/folders.h"
#include "core/paths.h"
#include "engine/builder.h"
#include "engine/folders.h"
#include "game/detection.h"
#include "game/inspection.h"
#include "game/packs.h"
#include "launch/engine_build_job.h"
#include "net/status_monitor.h"
#include "patcher/backup.h"
#include "platform/thread.h"

namespace tl {

namespace fs = std::filesystem;

StartupHooks default_startup_hooks() {
  StartupHooks h;
  h.start_status_monitor = [](Settings settings, WorkStateRef work, Repaint repaint) {
    return spawn_worker([settings = std::move(settings), work = std::move(work), repaint = std::move(repaint)] {
      server_status_loop(settings, work, repaint);
    });
  };
  h.spawn_engine_build = [](WorkStateRef work, Repaint repaint, std::optional<std::string> engine_dir, bool wanted) {
    spawn_engine_build_job(std::move(work), std::move(repaint), std::move(engine_dir), wanted);
  };
  return h;
}

namespace {

void set_phase(const WorkStateRef& work, const Repaint& repaint, std::uint64_t phase) {
  {
    auto w = lock_work_state(work);
    w->startup_phase = phase;
    if (phase == 3) w->startup_done = true;
  }
  repaint.request();
}

// Gives back the original of every present install and clears what a run
// stopped midway left of ours; the running game's file is never touched.
void undo_leftover_patches(const WorkStateRef& work, const std::vector<std::optional<GameInstall>>& installs) {
  if (is_game_running()) return;
  for (const auto& install : installs) {
    if (!install) continue;
    UnpatchOutcome outcome = recover_game_folder(install->folder, is_known_original);
    auto w = lock_work_state(work);
    if (auto* failed = std::get_if<UnpatchFailed>(&outcome)) {
      w->modal_message = ModalMessage{kRestoreFailedTitle, failed->message};
    } else if (auto* done = std::get_if<UnpatchDone>(&outcome)) {
      if (done->changed) w->notice = kOriginalsBackNotice;
    } else if (auto* unknown = std::get_if<UnpatchUnknown>(&outcome)) {
      w->classic_launch = ClassicLaunchQuestion{*install, unknown->sha256};
    }
  }
}

}  // namespace

void startup_detection_job(Settings settings, WorkStateRef work, Repaint repaint, bool want_steam) {
  startup_detection_job(std::move(settings), std::move(work), std::move(repaint), want_steam,
                        default_startup_hooks());
}

void startup_detection_job(Settings settings, WorkStateRef work, Repaint repaint, bool want_steam,
                           const StartupHooks& hooks) {
  // The file a self-update leaves behind.
  if (auto exe = hooks.update.exe_path()) {
    fs::path old = *exe;
    old.replace_extension("old");
    std::error_code ec;
    fs::remove(old, ec);
  }

  // Packs.
  set_phase(work, repaint, 0);
  PackList packs = std::make_shared<const std::vector<Pack>>(load_patch_packs());
  set_phase(work, repaint, 1);

  // Installs, found with no lock held.
  std::optional<GameInstall> chosen;
  if (auto dir = get_setting(settings, "game_dir"))
    if (auto folder = text_path(*dir)) chosen = check_steam_game_folder(*folder);
  std::optional<GameInstall> steam = find_steam_install(find_steam_roots());
  std::optional<GameInstall> ubisoft = find_ubisoft_install();
  {
    auto w = lock_work_state(work);
    w->packs_updating = true;
    w->loaded_packs = packs;
    w->steam_install = steam;
    w->ubisoft_install = ubisoft;
    w->chosen_install = chosen;
    w->installs_known = true;
  }
  set_phase(work, repaint, 2);

  // A patch left by an earlier run, then the game file's state.
  undo_leftover_patches(work, {steam, ubisoft, chosen});
  refresh_game_inspection(work, want_steam);
  set_phase(work, repaint, 3);

  // The status monitor runs for the rest of the process.
  if (!hooks.start_status_monitor(settings, work, repaint)) append_launcher_log(kLogStatusMonitorNotStarted);

  // Updates, on this thread; a restart ends the process here.
  if (update_job(work, repaint, settings, want_steam, hooks.update) == UpdateJobEnd::ProcessEnded) return;

  // The engine: wanted for the engine client, or to keep a built one current.
  const bool wanted = get_setting(settings, "client") == "engine" || engine_runtime_paths(std::nullopt).has_value();
  hooks.spawn_engine_build(work, repaint, get_setting(settings, "engine_dir"), wanted);

  // The classic launch may apply packs from now on.
  {
    auto w = lock_work_state(work);
    w->packs_updating = false;
  }
  repaint.request();
}

}  // namespace tl
