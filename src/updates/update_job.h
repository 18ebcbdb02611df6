#pragma once
// The update job: checks the signed manifest (with the beta channel's fall-back
// to the stable one), hands its release notes and game server to WorkState,
// updates the launcher itself, then brings the patch packs, the engine builder
// and the engine package in line with it. Runs once per process on the
// start-up job's thread.
//
// update_status, as the job moves it (bracketed steps only when that download runs):
//   Checking -> Unavailable (end)
//   Checking -> [Downloading "o launcher {}" -> Installed | Restarting (process ends) | Failed]
//            -> [Downloading "os patches"] -> Checking
//            -> [Downloading "o preparador da engine"] -> [Downloading "a engine"]
//            -> the remembered Installed or Failed, else UpToDate
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/clock.h"
#include "core/repaint.h"
#include "core/result.h"
#include "core/settings.h"
#include "platform/process.h"
#include "records/work_state.h"

namespace tl {

// Self-update limits.
inline constexpr unsigned kLauncherDownloadSeconds = 300;
inline constexpr std::uint64_t kLauncherMaxBytes = 268435456;  // 256 MiB
inline constexpr std::chrono::milliseconds kRestartWait{1800};

// Failure texts of the self-update.
inline constexpr const char* kNoDownloadForSystem = "sem download pra este sistema";
inline constexpr const char* kLauncherWrongHash = "download com hash errado: recusado";
inline constexpr const char* kLauncherNotFound = "não achei o launcher";
inline constexpr const char* kLauncherHeld = "outra instância está baixando";
// The Linux build reports an offered launcher but leaves its binary to the system's package.
inline constexpr const char* kLauncherBySystemPackage = "launcher {} disponível: atualize pelo pacote do sistema";

// Log lines of the check and the self-update.
inline constexpr const char* kLogManifestFailed = "manifesto {}: {}";
inline constexpr const char* kLogBetaFallback = "canal beta indisponível; usando o estável ({})";
inline constexpr const char* kLogManifestOk = "manifesto ok: launcher {} (este é 1.0.18), {} pacote(s)";
inline constexpr const char* kLogAlreadyUpdated =
    "auto-update: o manifesto diz {}, mas o launcher baixado é 1.0.18; ignorado";
inline constexpr const char* kLogSelfUpdateFailed = "auto-update: {}";
inline constexpr const char* kLogLeftToPackage =
    "auto-update: launcher {} oferecido; no Linux o executável fica com o pacote do sistema";
inline constexpr const char* kLogInstalled = "auto-update: launcher {} instalado em {}";
inline constexpr const char* kLogNoRestart = "auto-update: não reabriu ({}); entra na próxima vez";
inline constexpr const char* kLogRestarting = "auto-update: reiniciando no launcher {}";

// The self-update's file operations, for a test's fault seam: the new
// launcher's download (as DownloadFileOp), then the swap: deleting the old
// "old" file, the running executable renamed to "old", "new" renamed to the
// executable, and "old" renamed back when that failed.
enum class UpdateFileOp { WritePart, SyncPart, RenamePart, RemoveOld, RenameToOld, RenameNew, RollBack };
using UpdateFileFault = std::function<std::optional<std::error_code>(UpdateFileOp, const std::filesystem::path&)>;

// What the self-update touches outside its own files; tests replace them.
struct UpdateHooks {
  Clock* clock = &real_clock();  // the 1.8 s wait and the progress timers
  std::function<std::optional<std::filesystem::path>()> exe_path;  // default current_exe_path
  // This process's arguments without the program path.
  std::function<std::vector<std::string>()> arguments;
  // Starts the new launcher without waiting for it; default start_process.
  std::function<Status(const ProcessSpec&)> start;
  // Ends the process at once; default end_process. When it returns (tests),
  // update_job returns as if the process had ended.
  std::function<void(int code)> end;
  bool replaces_executable = false;  // default self_update_replaces_executable()
  // Tests only: called before each UpdateFileOp; an error fails it.
  UpdateFileFault file_fault;
};

// The real ones.
UpdateHooks default_update_hooks();

// The whole job, reporting through work and its log. Never fails; may end the
// process (exit code 0) after starting a new launcher. The start-up thread.
void update_job(const WorkStateRef& work, const Repaint& repaint, Settings settings, bool want_steam);
// With hooks: ProcessEnded when hooks.end returned after the restart began.
enum class UpdateJobEnd { Done, ProcessEnded };
UpdateJobEnd update_job(const WorkStateRef& work, const Repaint& repaint, Settings settings, bool want_steam,
                        const UpdateHooks& hooks);

}  // namespace tl
