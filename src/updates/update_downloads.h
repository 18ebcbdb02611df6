#pragma once
// The update job's download phases (patch packs, engine builder, engine
// package) and the progress reports they share with the self-update. Each
// file is fetched by download_file under its ".part" lock, checked against
// its pinned digest, and replaces the old one only by rename.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/repaint.h"
#include "core/settings.h"
#include "net/download.h"
#include "patchlib/manifest.h"
#include "records/work_state.h"

namespace tl {

// Limits and progress texts of each download kind.
inline constexpr unsigned kPackDownloadSeconds = 60;
inline constexpr std::uint64_t kPackMaxBytes = 134217728;  // 128 MiB
inline constexpr std::chrono::milliseconds kPackReportInterval{100};
inline constexpr unsigned kBuilderDownloadSeconds = 300;
inline constexpr std::uint64_t kBuilderMaxBytes = 67108864;  // 64 MiB
inline constexpr unsigned kBundleDownloadSeconds = 300;
inline constexpr std::uint64_t kBundleMaxBytes = 67108864;  // 64 MiB
inline constexpr std::chrono::milliseconds kSlowReportInterval{150};  // launcher, builder, package

inline constexpr const char* kWhatLauncher = "o launcher {}";
inline constexpr const char* kWhatPacks = "os patches";
inline constexpr const char* kWhatBuilder = "o preparador da engine";
inline constexpr const char* kWhatBundle = "a engine";

inline constexpr const char* kPacksUpdatedNotice = "Patches atualizados";
inline constexpr const char* kDefaultBundleName = "tamberlune-engine.tle";

// Log lines of the phases; {} of a pack is its url as the manifest writes it.
inline constexpr const char* kLogPackHeld = "pacote {}: outra instância está baixando";
inline constexpr const char* kLogPackFailed = "pacote {}: {}";
inline constexpr const char* kLogPackWrongHash = "pacote {}: hash errado, recusado";
inline constexpr const char* kLogPackRefused = "pacote {}: {}, recusado";
inline constexpr const char* kLogPacksStopped = "packs: {}";
inline constexpr const char* kLogPacksChanged = "pacotes de patch: {} baixado(s) ou removido(s)";
inline constexpr const char* kLogBuilderHeld = "preparador da engine: outra instância está baixando";
inline constexpr const char* kLogBuilderDone = "preparador da engine baixado";
inline constexpr const char* kLogBuilderFailed = "preparador da engine: {}";
inline constexpr const char* kBuilderWrongHash = "preparador da engine com hash errado: recusado";
inline constexpr const char* kLogBundleHeld = "pacote da engine: outra instância está baixando";
inline constexpr const char* kLogBundleDone = "pacote da engine baixado: {}";
inline constexpr const char* kLogBundleFailed = "pacote da engine: {}";
inline constexpr const char* kBundleWrongHash = "pacote da engine com hash errado";

// Stores Downloading(what, done, total) in update_status when more than the
// interval has passed since the last report (or since construction, the
// phase's start), then requests a repaint.
class DownloadProgress {
public:
  DownloadProgress(WorkStateRef work, Repaint repaint, Clock& clock, std::string what,
                   std::chrono::milliseconds interval);
  bool report(std::uint64_t done, std::uint64_t total);  // always true: downloads are not cancelled

private:
  WorkStateRef work_;
  Repaint repaint_;
  Clock& clock_;
  std::string what_;
  std::chrono::milliseconds interval_;
  Clock::TimePoint last_;
};

// What every download of the update job and the self-update asks for: the
// pinned file under its limits, reporting to progress.
DownloadRequest reported_download(std::string url, std::filesystem::path target, std::string sha256,
                                  std::uint64_t max_bytes, unsigned timeout_seconds, DownloadProgress& progress);

// The package's file name for its address: the last "/" segment when it ends
// in ".tle" (and can name a file in the pack folder), else kDefaultBundleName.
std::string bundle_file_name(std::string_view address);

// Downloads and deletes packs as the manifest lists them, reloads the packs
// when anything changed, and always ends by clearing packs_updating.
void update_packs_phase(const WorkStateRef& work, const Manifest& manifest, const std::string& manifest_address,
                        bool want_steam, Clock& clock, const Repaint& repaint);

// The builder the manifest pins, when it pins one with a full digest.
void update_builder_phase(const WorkStateRef& work, const Manifest& manifest, const std::string& manifest_address,
                          Clock& clock, const Repaint& repaint);

// The engine package of the engine_bundle_url setting, else of the manifest.
void update_bundle_phase(const WorkStateRef& work, const Manifest& manifest, const std::string& manifest_address,
                         const Settings& settings, Clock& clock, const Repaint& repaint);

}  // namespace tl
