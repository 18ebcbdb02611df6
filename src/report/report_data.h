#pragma once
// The problem-report document: versions, the Windows line, the install id of
// automatic reports, scrubbed excerpts of the launcher's and the engine's logs
// and crash files, and for manual reports the linked community palettes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/folders.h"
#include "report/report_files.h"

namespace tl {

inline constexpr std::string_view kReportManual = "manual";
inline constexpr std::string_view kReportAuto = "auto";

// One attached text, already cut to its limits and scrubbed.
struct ReportLog {
  std::string name;  // the key it is sent under
  std::string text;
  bool operator==(const ReportLog&) const = default;
};

struct ReportAccount {
  std::int64_t id = 0;
  std::string name;
  bool operator==(const ReportAccount&) const = default;
};

struct ReportData {
  std::string kind;         // "manual" or "auto"
  std::string description;  // empty when built; the form keeps the typed text here
  std::string error;        // scrubbed; may be empty
  std::string launcher_version;
  std::string engine_version;
  std::string game_version;
  std::string os;
  std::string install_id;  // 32 hex digits for "auto", empty for "manual"
  std::vector<ReportLog> logs;
  std::vector<nlohmann::json> cores;  // one object per linked palette ("manual" only)
  std::optional<ReportAccount> account;  // absent when built; filled by the form's lookup
  std::uint64_t cores_desligadas = 0;    // saved palettes not linked ("manual" only)
};

// Assembles the document of that kind from the files on disk; the error and
// every text taken from a file pass through the scrubber. Never fails: a
// missing or unreadable file contributes nothing. Writes only install-id (an
// automatic report without a valid one). Reads up to a few megabytes: worker
// threads only. `now` decides file ages and dates the new install id.
ReportData build_report(std::string_view kind, const EngineFolders& folders, std::string_view error,
                        SystemTime now = std::chrono::system_clock::now());

// The logs of the engine: <engine root>/logs, else <data>/engine/logs.
std::filesystem::path report_logs_dir(const EngineFolders& folders);

// "Windows 11 23H2 (build 22631, x86_64)" from the registry's two texts.
std::string windows_version_line(std::string_view build_number, std::string_view display_version);
// The line for this machine: on Windows from HKLM's CurrentVersion key;
// elsewhere the system's own name, release and machine.
std::string current_os_line();

// The engine line: the package version for a managed engine, "pasta própria"
// for one of the user's folders, "{version} (não montada)" or "nenhuma"
// without one. The package version is the part after the last "-" of the
// package file's name without its extension.
std::string engine_version_text(const std::optional<EngineInstall>& engine,
                                const std::optional<std::filesystem::path>& package);

// The id in <data>/install-id when it is 32 hex digits (blanks around it
// ignored); else a new random one, written there (a failure is ignored).
std::string report_install_id(SystemTime now);

// The size the logs take in the request: per log its text as a JSON string
// (quotes and escapes included), its name and 6.
std::uint64_t report_logs_size(const std::vector<ReportLog>& logs);
inline constexpr std::uint64_t kReportLogsBudget = 225280;
// While above the budget, cuts the longest text (of equal ones the later) at
// the first line feed from its middle, dropping the part before it.
void trim_logs_to_budget(std::vector<ReportLog>& logs);

}  // namespace tl
