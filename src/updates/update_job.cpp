/*
 * Runs the manifest check, the hand-over of notes, the self-update and three download phases one
 * after another on the calling thread. The manifest and the address it was fetched from travel
 * together, because later steps resolve download addresses against that address. Progress and
 * results go through the shared work state, locked only for short blocks, while set_status takes
 * the lock itself and asks for a repaint. A failed self-update does not stop the phases after it:
 * its status is remembered and restored at the end. The process, clock and file steps of the
 * self-update go through UpdateHooks.
 */
#include "updates/update_job.h"

#include <fmt/format.h>
#include <patchlib/version_order.h>

#include <memory>
#include <system_error>

#include "core/folders.h"
#include "core/paths.h"
#include "core/version.h"
#include "engine/builder.h"
#include "net/download.h"
#include "net/manifest_fetch.h"
#include "platform/env.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/held_file.h"
#include "platform/system.h"
#include "updates/update_downloads.h"

namespace tl {

namespace fs = std::filesystem;

UpdateHooks default_update_hooks() {
  UpdateHooks h;
  h.exe_path = [] { return current_exe_path(); };
  h.arguments = [] {
    std::vector<std::string> args = current_process_arguments();
    // Erasing the first element of an empty vector is undefined, hence the test.
    if (!args.empty()) args.erase(args.begin());
    return args;
  };
  h.start = [](const ProcessSpec& req) -> Status {
    auto p = start_process(req);
    if (!p) return fail(p.error());
    return {};
  };
  h.end = [](int code) { end_process(code); };
  h.replaces_executable = self_update_replaces_executable();
  return h;
}

namespace {

void set_status(const WorkStateRef& work, const Repaint& repaint, UpdateStatus::State state) {
  {
    // The inner block drops the lock before the repaint is requested, so a frame woken by it does
    // not wait for this thread.
    auto w = lock_work_state(work);
    w->update_status = UpdateStatus{std::move(state)};
  }
  repaint.request();
}

// The answer can be out of date once the lock drops, so self_update asks again after its wait.
bool launch_in_progress(const WorkStateRef& work) {
  auto w = lock_work_state(work);
  return w->launch.has_value();
}

// Swaps the last extension, so "launcher.exe" with "new" gives "launcher.new", and a name without
// an extension gains one. The result stays in the same folder, which lets the swap work by
// renaming.
fs::path sibling(const fs::path& exe, const char* ext) {
  fs::path p = exe;
  p.replace_extension(ext);
  return p;
}

// The manifest and the address it came from, or none (Unavailable stored).
struct Checked {
  Manifest manifest;
  std::string address;
};

std::optional<Checked> check_manifest(const WorkStateRef& work, const Repaint& repaint, const Settings& settings) {
  const std::string address = manifest_url(settings);
  set_status(work, repaint, UpdateStatus::Checking{});
  auto got = fetch_manifest(address);
  if (got) return Checked{std::move(*got), address};

  append_launcher_log(fmt::format(fmt::runtime(kLogManifestFailed), address, got.error()));
  // Beta is turned off in a copy, so the caller's settings still hold the user's choice for the
  // later phases.
  Settings stable_settings = settings;
  set_setting(stable_settings, "beta", "0");
  const std::string stable = manifest_url(stable_settings);
  // With beta already off both addresses are equal, and the same failed fetch is not repeated.
  if (stable != address) {
    if (auto again = fetch_manifest(stable)) {
      append_launcher_log(fmt::format(fmt::runtime(kLogBetaFallback), stable));
      return Checked{std::move(*again), stable};
    }
  }
  set_status(work, repaint, UpdateStatus::Unavailable{});
  return std::nullopt;
}

// Empty lists, and a server without a host or with port 0, leave the values already in the work
// state. Each list is a new shared vector, so a reader holding the former one keeps it intact.
void hand_over_notes(const WorkStateRef& work, const Manifest& m) {
  auto w = lock_work_state(work);
  if (!m.changelog.empty()) w->changelog_list = std::make_shared<const std::vector<Release>>(m.changelog);
  if (!m.upcoming.empty()) w->upcoming_list = std::make_shared<const std::vector<Release>>(m.upcoming);
  if (m.server && !m.server->host.empty() && m.server->port != 0) {
    w->game_server = GameServer{m.server->host, m.server->port};
  }
}

enum class SelfUpdateEnd { GoOn, ProcessEnded };

UpdateFileOp as_update_op(DownloadFileOp op) {
  switch (op) {
    case DownloadFileOp::WritePart: return UpdateFileOp::WritePart;
    case DownloadFileOp::SyncPart: return UpdateFileOp::SyncPart;
    case DownloadFileOp::RenamePart: break;
  }
  return UpdateFileOp::RenamePart;
}

// The test's seam before one rename of the swap.
Status swap_fault(const UpdateFileFault& fault, UpdateFileOp op, const fs::path& to) {
  // An empty function means no seam, and a seam that returns no error lets the step go on.
  if (fault) {
    if (auto ec = fault(op, to)) {
      return fail(fmt::format("não foi possível substituir {}: {}", path_text(to), file_error_text(*ec)));
    }
  }
  return {};
}

// One rename of the swap, through the test's seam.
Status swap_rename(const UpdateFileFault& fault, UpdateFileOp op, const fs::path& from, const fs::path& to) {
  // The seam is asked before the file system is touched, so an injected failure leaves both files
  // where they were.
  if (auto st = swap_fault(fault, op, to); !st) return st;
  return replace_file(from, to);
}

// Downloads the new launcher beside the running one and swaps it in through
// "new" and "old"; the running executable is never left missing. The new
// file comes back held against writers, renames and deletes, checked again
// through that handle: it stays held until the new launcher has started.
Result<HeldFile> install_launcher(const LauncherRelease& entry, const std::string& manifest_address, const fs::path& exe,
                        DownloadProgress& progress, const UpdateFileFault& fault) {
  const fs::path fresh = sibling(exe, "new");
  const fs::path old = sibling(exe, "old");
  auto lock = lock_download(part_path_for(exe));
  // Only Held ends the update. On another lock failure the download goes on without this lock,
  // which is why the release further down tests it first.
  if (!lock && lock.error() == DownloadLockFailure::Held) return fail(kLauncherHeld);

  DownloadRequest req = reported_download(resolve_url(manifest_address, entry.windows_url), fresh,
                                          entry.windows_sha256, kLauncherMaxBytes, kLauncherDownloadSeconds, progress);
  if (fault) req.fault = [&](DownloadFileOp op, const fs::path& p) { return fault(as_update_op(op), p); };
  auto got = download_file(req);
  if (!got) {
    // A wrong digest gets its own text; other failures pass on the download's description.
    if (got.error().kind == DownloadFailure::Digest) return fail(kLauncherWrongHash);
    return fail(got.error().description);
  }
  if (lock) lock->release();
  auto held = HeldFile::open(fresh, true);
  if (!held) return fail(held.error());
  // The download's own check ended before this handle was opened, so the file could have changed
  // in between. Hashing through the handle ties the digest to the very bytes that get installed.
  auto digest = held->sha256_hex();
  if (!digest) return fail(digest.error());
  if (*digest != entry.windows_sha256) return fail(kLauncherWrongHash);

  std::error_code ec;
  // The new file takes the running one's permissions (the execute bit where there is one).
  if (auto st = fs::status(exe, ec); !ec) fs::permissions(fresh, st.permissions(), ec);
  // A failed delete is not reported here; the rename to "old" that follows decides whether the
  // swap can go on.
  if (!fault || !fault(UpdateFileOp::RemoveOld, old)) fs::remove(old, ec);
  // Windows lets the file of a running program be renamed but not overwritten or deleted, so the
  // running launcher moves aside first.
  if (auto st = swap_rename(fault, UpdateFileOp::RenameToOld, exe, old); !st) return fail(st.error());
  // From here until the next rename there is no program at exe: a stop in
  // between leaves "old" and "new" side by side for a manual restore.
  Status placed = swap_fault(fault, UpdateFileOp::RenameNew, exe);
  // The rename goes through the held handle, so the hold need not be given up to move the file.
  if (placed) placed = held->rename_to(exe);
  if (!placed) {
    (void)swap_rename(fault, UpdateFileOp::RollBack, old, exe);
    // The caller gets the error that stopped the swap; the result of the rename back is dropped.
    return fail(placed.error());
  }
  // The hold passes to the caller, where it lasts until self_update returns.
  return std::move(*held);
}

SelfUpdateEnd self_update(const WorkStateRef& work, const Repaint& repaint, const LauncherRelease& entry,
                          const std::string& manifest_address, const UpdateHooks& hooks) {
  const std::string& version = entry.version;
  // The restart below sets this variable for the new process. Suppose the manifest says 1.0.20 but
  // the downloaded launcher still reports 1.0.18: without this test each start would download and
  // restart again.
  if (auto already = env_get("TAMBERLUNE_UPDATED_TO"); already && *already == version) {
    append_launcher_log(fmt::format(fmt::runtime(kLogAlreadyUpdated), version));
    return SelfUpdateEnd::GoOn;
  }
  {
    auto w = lock_work_state(work);
    // Stored before the steps that can fail, so the offered version stays known even when the
    // update is not installed.
    w->offered_version = version;
  }
  repaint.request();

  auto failed = [&](const std::string& text) {
    append_launcher_log(fmt::format(fmt::runtime(kLogSelfUpdateFailed), text));
    set_status(work, repaint, UpdateStatus::Failed{text});
    return SelfUpdateEnd::GoOn;
  };

  if (!hooks.replaces_executable) {
    append_launcher_log(fmt::format(fmt::runtime(kLogLeftToPackage), version));
    set_status(work, repaint, UpdateStatus::Failed{fmt::format(fmt::runtime(kLauncherBySystemPackage), version)});
    return SelfUpdateEnd::GoOn;
  }

  DownloadProgress progress(work, repaint, *hooks.clock, fmt::format(fmt::runtime(kWhatLauncher), version),
                            kSlowReportInterval);
  // A SHA-256 digest in hex is 64 characters, so a missing or cut one is turned down before
  // anything is downloaded.
  if (entry.windows_url.empty() || entry.windows_sha256.size() != 64) return failed(kNoDownloadForSystem);
  auto exe = hooks.exe_path();
  if (!exe) return failed(kLauncherNotFound);
  auto installed = install_launcher(entry, manifest_address, *exe, progress, hooks.file_fault);
  if (!installed) return failed(installed.error());
  append_launcher_log(fmt::format(fmt::runtime(kLogInstalled), version, path_text(*exe)));

  // Restarting now would end this process in the middle of a launch. The new file is already in
  // place and serves the next start.
  if (launch_in_progress(work) || env_is_set("TAMBERLUNE_NO_RESTART")) {
    set_status(work, repaint, UpdateStatus::Installed{version});
    return SelfUpdateEnd::GoOn;
  }
  set_status(work, repaint, UpdateStatus::Restarting{version});
  hooks.clock->sleep(kRestartWait);
  // A launch may have begun during the 1.8 s wait, so the question is asked again just before the
  // point of no return.
  if (launch_in_progress(work)) {
    set_status(work, repaint, UpdateStatus::Installed{version});
    return SelfUpdateEnd::GoOn;
  }

  // Stopped only once the restart is decided; the returns above leave the builder running.
  stop_engine_builder(*work, *hooks.clock);
  ProcessSpec req;
  req.program = *exe;
  req.args = hooks.arguments();
  req.env = {{"TAMBERLUNE_UPDATED_TO", version}};
  req.console = ConsoleMode::Detached;
  // The swap has already succeeded, so a failed start is reported as Installed and this process
  // carries on.
  if (auto st = hooks.start(req); !st) {
    append_launcher_log(fmt::format(fmt::runtime(kLogNoRestart), st.error()));
    set_status(work, repaint, UpdateStatus::Installed{version});
    return SelfUpdateEnd::GoOn;
  }
  // Logged before hooks.end, since the real one does not come back.
  append_launcher_log(fmt::format(fmt::runtime(kLogRestarting), version));
  hooks.end(0);
  return SelfUpdateEnd::ProcessEnded;
}

}  // namespace

void update_job(const WorkStateRef& work, const Repaint& repaint, Settings settings, bool want_steam) {
  (void)update_job(work, repaint, std::move(settings), want_steam, default_update_hooks());
}

UpdateJobEnd update_job(const WorkStateRef& work, const Repaint& repaint, Settings settings, bool want_steam,
                        const UpdateHooks& hooks) {
  // Check.
  auto checked = check_manifest(work, repaint, settings);
  if (!checked) return UpdateJobEnd::Done;
  // A reference into checked, which must live until the phases are done.
  const Manifest& m = checked->manifest;
  append_launcher_log(fmt::format(fmt::runtime(kLogManifestOk), m.launcher ? m.launcher->version : "-",
                                  m.packs.size()));

  // Release notes and game server.
  hand_over_notes(work, m);

  // Self-update.
  if (m.launcher && is_newer_version(m.launcher->version, kLauncherVersion)) {
    if (self_update(work, repaint, *m.launcher, checked->address, hooks) == SelfUpdateEnd::ProcessEnded) {
      return UpdateJobEnd::ProcessEnded;
    }
  }

  // The self-update's outcome outlives the downloads that follow.
  std::optional<UpdateStatus> outcome;
  {
    auto w = lock_work_state(work);
    // Read now because the phases below overwrite update_status. A Failed self-update, for
    // example, gives way to Downloading "os patches" and comes back at the end. When the
    // already-updated test stopped it, the status is still Checking, outcome stays empty and the
    // job ends on UpToDate.
    if (w->update_status && (std::holds_alternative<UpdateStatus::Installed>(w->update_status->state) ||
                             std::holds_alternative<UpdateStatus::Failed>(w->update_status->state))) {
      outcome = w->update_status;
    }
  }

  // 4 to 6. Patch packs, engine builder, engine package.
  update_packs_phase(work, m, checked->address, want_steam, *hooks.clock, repaint);
  update_builder_phase(work, m, checked->address, *hooks.clock, repaint);
  update_bundle_phase(work, m, checked->address, settings, *hooks.clock, repaint);

  // Final status.
  {
    auto w = lock_work_state(work);
    if (w->update_status && std::holds_alternative<UpdateStatus::Downloading>(w->update_status->state)) {
      w->update_status = UpdateStatus{UpdateStatus::Checking{}};
    }
  }
  set_status(work, repaint, outcome ? outcome->state : UpdateStatus::State{UpdateStatus::UpToDate{}});
  return UpdateJobEnd::Done;
}

}  // namespace tl
