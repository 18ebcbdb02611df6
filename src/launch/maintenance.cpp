/*
 * Runs the maintenance jobs on the game's files and reports their outcome through the shared work
 * state. start_maintenance_job claims the busy flag and hands a job to a worker thread; the job
 * checks its conditions, acts or refuses, and leaves through end_job, which inspects the game
 * again before it frees the flag. The jobs that change game files or preferences refuse while the
 * game runs. Results reach the window as a notice, a modal message or a stored question, and the
 * work state is locked only for the short moments that read or write it.
 */
#include "launch/maintenance.h"

#include <fmt/format.h>

#include <system_error>

#include "core/folders.h"
#include "core/paths.h"
#include "game/detection.h"
#include "game/inspection.h"
#include "game/packs.h"
#include "patcher/backup.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/thread.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCloseGameFirst = "Feche o jogo primeiro.";
constexpr const char* kWindowFixTitle = "Não deu pra corrigir a janela";

void set_modal(const WorkStateRef& work, std::string title, std::string text) {
  auto w = lock_work_state(work);
  w->modal_message = ModalMessage{std::move(title), std::move(text)};
}

// Every job ends the same way: inspect again, clear the flag, hand over the notice.
void end_job(const WorkStateRef& work, const Repaint& repaint, bool want_steam, std::optional<std::string> notice) {
  // Inspecting comes before clearing the flag, so no second job is admitted that could change
  // files while they are being read. It also stays outside the locked block below.
  refresh_game_inspection(work, want_steam);
  {
    auto w = lock_work_state(work);
    end_maintenance(*w);
    // Without a notice the earlier one stays in place; jobs that raised a modal message or stored
    // a question may pass none.
    if (notice) w->notice = std::move(*notice);
  }
  repaint.request();
}

std::function<void()> g_after_window_backup;

}  // namespace

void set_after_window_backup_hook(std::function<void()> hook) { g_after_window_backup = std::move(hook); }

// The flag is claimed before the thread exists, so two quick requests cannot both start. Once the
// worker runs, the job must free the flag through end_job; if the thread cannot be created no job
// would do so, and it is freed here.
bool start_maintenance_job(const WorkStateRef& work, std::function<void()> job) {
  {
    auto w = lock_work_state(work);
    if (!try_begin_maintenance(*w)) return false;
  }
  if (!spawn_worker(std::move(job))) {
    auto w = lock_work_state(work);
    end_maintenance(*w);
    return false;
  }
  return true;
}

void restore_previous_game_file_job(ClassicLaunchQuestion question, bool restore, WorkStateRef work, Repaint repaint,
                                    bool want_steam) {
  std::optional<std::string> notice;
  // A reference into question: the running-game branch moves question away, so folder must not be
  // read after that.
  const fs::path& folder = question.install.folder;
  if (is_game_running()) {
    {
      auto w = lock_work_state(work);
      w->classic_launch = std::move(question);  // asked again once the game is closed
    }
    notice = kCloseGameFirst;
  } else if (restore) {
    auto state = read_backup_state(folder);
    if (!state) {
      set_modal(work, "Não deu pra devolver", "Não há cópia de segurança.");
    } else if (auto st = restore_game_swf(folder, *state); !st) {
      set_modal(work, "Não deu pra devolver", st.error());
    } else {
      notice = "Pronto: voltou o arquivo de antes do Tamberlune.";
    }
  } else {
    keep_current_game_file(folder);
    notice = "Ok: ficou o arquivo atual.";
  }
  end_job(work, repaint, want_steam, std::move(notice));
}

// Copies first and deletes last, so each exit before the removal leaves the preferences in place.
void fix_game_window_job(WindowFixRequest r, WorkStateRef work, Repaint repaint, bool want_steam) {
  std::optional<std::string> notice;
  std::error_code ec;
  const std::string backup = path_text(r.backup_folder), target = path_text(r.delete_target);
  // Moves notice out, so each path calls this once, as its last step.
  auto finish = [&] { end_job(work, repaint, want_steam, std::move(notice)); };

  if (is_game_running()) {
    notice = kCloseGameFirst;
    return finish();
  }
  // A backup of that name is never overwritten.
  if (auto st = fs::symlink_status(r.backup_folder, ec); !ec && st.type() != fs::file_type::not_found) {
    // symlink_status does not follow links, so even a dangling link at the backup path counts as
    // taken and ends here.
    set_modal(work, kWindowFixTitle, fmt::format("O backup já existe em `{}`. Nada foi apagado; tente de novo.", backup));
    return finish();
  }
  if (!fs::is_directory(r.prefs_folder, ec)) {
    notice = "A pasta de preferências já não existe: abra o jogo pelo Normal pra ele recriar.";
    return finish();
  }
  // A failed copy is removed again, or its remains would make the existence check above refuse
  // another try with the same backup path.
  if (auto st = copy_dir_recursive(r.prefs_folder, r.backup_folder); !st) {
    (void)remove_tree(r.backup_folder);
    append_launcher_log(fmt::format("dx-window: backup falhou em {} ({}); nada foi apagado", backup, st.error()));
    set_modal(work, kWindowFixTitle,
              fmt::format("Não consegui fazer o backup em `{}` ({}). **Nada foi apagado.**", backup, st.error()));
    return finish();
  }
  // The game may have started during the copy: then nothing is deleted.
  if (g_after_window_backup) g_after_window_backup();
  if (is_game_running()) {
    append_launcher_log(fmt::format("dx-window: o jogo abriu durante o backup em {}; nada foi apagado", backup));
    notice = "O jogo abriu durante o backup. Nada foi apagado; feche o jogo e tente de novo.";
    return finish();
  }
  // The paths are compared as written, not by what they point to on disk. For a single file,
  // fs::remove returning false without an error means it was already gone; that is turned into
  // no_such_file_or_directory, so the user is not told that something was deleted.
  bool whole_folder = r.delete_target == r.prefs_folder;
  if (whole_folder) ec = remove_tree(r.delete_target);
  else if (!fs::remove(r.delete_target, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) {
    std::string why = error_code_text(ec);
    append_launcher_log(fmt::format("dx-window: backup em {}; falhou apagar {} ({})", backup, target, why));
    set_modal(work, kWindowFixTitle,
              fmt::format("O backup foi feito em `{}`, mas não consegui apagar `{}` ({}). Abra o jogo de novo; se "
                          "continuar, apague essa pasta à mão.",
                          backup, target, why));
    return finish();
  }
  append_launcher_log(fmt::format("dx-window: backup em {}; apagado {}", backup, target));
  notice = fmt::format("Pronto. Backup: {}. Apagado: {}. Abra o jogo de novo pelo Normal.", backup, target);
  finish();
}

// The first match wins, so a patched variant is named even if other_mod is set as well. Only the
// first 12 characters of the hash are shown, and only the last case puts "?" for an empty build.
std::string inspection_notice(const SwfInspection& i) {
  if (i.patched_variant)
    return fmt::format("Jogo {} com o patch do Tamberlune ({}). O original está guardado.", i.build, *i.patched_variant);
  if (i.original_from_pack)
    return fmt::format("Jogo {} original (hash {}), conferido. Pronto pros patches.", i.build, i.sha256.substr(0, 12));
  if (i.other_mod) return fmt::format("Jogo {}: o arquivo principal tem outro mod.", i.build);
  return fmt::format("Jogo {}: versão sem patch do Tamberlune ainda.", i.build.empty() ? "?" : i.build);
}

void reinspect_game_job(GameInstall install, WorkStateRef work, Repaint repaint, bool want_steam) {
  PackList packs;
  {
    // The handle to the packs is copied under the lock so that the inspection itself runs without
    // holding it.
    auto w = lock_work_state(work);
    packs = w->loaded_packs;
  }
  auto got = inspect_game_swf(install, *packs);
  end_job(work, repaint, want_steam, got ? inspection_notice(*got) : got.error());
}

void revert_game_job(GameInstall install, WorkStateRef work, Repaint repaint, bool want_steam) {
  std::optional<std::string> notice;
  if (is_game_running()) {
    notice = kCloseGameFirst;
  } else {
    // Three outcomes are told apart: a failure becomes a modal message, a finished run a notice,
    // and an unknown game file a question carrying its hash. A fourth alternative in the variant
    // would reach std::get below and throw.
    UnpatchOutcome out = unpatch_game(install.folder, is_known_original);
    if (auto* f = std::get_if<UnpatchFailed>(&out)) {
      set_modal(work, "Não deu pra restaurar", f->message);
    } else if (auto* d = std::get_if<UnpatchDone>(&out)) {
      notice = d->changed ? "Pronto: o jogo voltou ao que era antes do Tamberlune."
                          : "Nada a desfazer: o Tamberlune não mudou nenhum arquivo.";
    } else {
      auto w = lock_work_state(work);
      w->classic_launch = ClassicLaunchQuestion{install, std::get<UnpatchUnknown>(out).sha256};
    }
  }
  end_job(work, repaint, want_steam, std::move(notice));
}

}  // namespace tl
