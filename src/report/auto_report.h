#pragma once
// Automatic problem reports: after a failed launch and after a crash of the
// previous run. A gate filters expected failures, honours the user's choice
// and TAMBERLUNE_NO_REPORTS, and allows five reports a day and one a day per
// error; its memory is relatorios.json in the data folder.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "core/unicode.h"
#include "engine/folders.h"

namespace tl {

inline constexpr const char* kLogAutoIgnored = "relatório automático ignorado (esperado): {}";
inline constexpr const char* kLogAutoSent = "relatório de erro automático #{} enviado";
inline constexpr const char* kLogAutoRefused = "relatório de erro automático não foi: {}";
// The error of a crash file without a first line.
inline constexpr const char* kLauncherCrashed = "o launcher travou";

// Failures that say what the user has to do; they are not reported.
inline constexpr std::array<std::string_view, 20> kExpectedFailurePhrases{
    "patches do tamberlune ainda não foram baixados",
    "servidor ainda não publicou patch do tamberlune",
    "ainda não tem patch do tamberlune",
    "patches baixados foram recusados por este launcher",
    "já tem outro mod",
    "esta engine foi feita pra outra versão do arquivo do jogo",
    "abra a steam",
    "não achei a steam",
    "não conseguiu entrar pela steam",
    "não conseguiu usar a steam",
    "não chegou no menu",
    "a engine nova entra pela steam",
    "jogo já está aberto",
    "não achei o jogo nessa pasta",
    "jogo não abriu",
    "ubisoft connect o tamberlune ainda não funciona",
    "sem permissão pra mexer na pasta do jogo",
    "não deu pra instalar o visual c++ 2013",
    "visual c++ 2013",
    "a placa de vídeo não abriu a engine",
};

inline constexpr int kAutoReportsPerDay = 5;
inline constexpr std::uint64_t kAutoReportWindowSeconds = 86400;

std::filesystem::path report_history_path();  // <data>/relatorios.json

// The error's first line ("" without lines) and its key: the first 16 hex
// digits of the line's SHA-256.
std::string error_first_line(std::string_view error);
std::string report_key(std::string_view error);

bool is_expected_failure(std::string_view error);

struct SentEntry {
  std::string key;
  std::uint64_t secs = 0;
  bool operator==(const SentEntry&) const = default;
};

// Walks the history's "sent" array from `index`: the next well-formed entry
// (a key text and non-negative Unix seconds) less than a day old at now (a
// time after now counts as no age); nullopt at the end.
std::optional<SentEntry> find_recent_sent_entry(const nlohmann::json& sent, std::size_t& index, std::uint64_t now);

enum class AutoReportDecision {
  Expected,  // not reportable or an expected failure: logged as ignored
  Off,       // the user's settings or TAMBERLUNE_NO_REPORTS
  Limited,   // five a day, or this error within a day
  Send,      // recorded in the history: send it
};

// The gate at Unix time now, with its file work: it logs the ignored
// failures and, for Send, rewrites the history with the recent entries and
// the new one. Window thread.
AutoReportDecision auto_report_gate(const Settings& settings, std::string_view error, bool reportable, std::uint64_t now);

// The gate, then on a thread of its own the report of kind "auto" with the
// folders' logs; its outcome goes to the launcher log only. Returns at once;
// never fails, shows nothing. Window thread.
void maybe_send_auto_report(const Settings& settings, const EngineFolders& folders, std::string error, bool reportable);

// Thread body: builds and sends the automatic report, logs the outcome.
void send_auto_report_job(const EngineFolders& folders, const std::string& error, const std::string& status_url);

// The error of the previous run's crash file: its first line (written by the
// crash hook, "{secs} launcher 1.0.18 travou: ..."), or "o launcher travou"
// when it has none; nullopt when there is no crash file.
std::optional<std::string> previous_launcher_crash_error();

// Once after start-up: hands the previous run's crash, when there is one, to
// maybe_send_auto_report as reportable. Window thread.
void report_previous_launcher_crash(const Settings& settings, const EngineFolders& folders);

}  // namespace tl
