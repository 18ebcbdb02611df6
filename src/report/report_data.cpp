/*
 * Builds the report document from files on disk, the registry and the given error. build_report
 * reads the account token first, because the scrubbing of logs, palettes and error uses it, then
 * gathers the launcher, engine and crash logs under their names. Only after the last log is added
 * does it scrub them, drop blank ones and trim the rest to the budget, in that order, since
 * scrubbing changes both blankness and size. Missing files and registry values turn into absent
 * logs or fallback texts, so no step stops the report.
 */
#include "report/report_data.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <array>
#include <random>
#include <system_error>

#include "comunidade/store.h"
#include "core/files.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/version.h"
#include "engine/bundle.h"
#include "core/unicode.h"
#include "patchlib/digest.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "report/diagnostics.h"
#include "report/scrub.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// Which engine logs a report carries. An automatic report after a recent
// failed run carries that run's logs; otherwise the ones of the last run.
struct EngineLogSource {
  const char* name;
  const char* file;
  bool in_storage;  // else in the logs folder
  // One column per situation; build_report reads exactly one of them for the whole table.
  bool manual, auto_fresh_error, auto_otherwise;
};

// A manual report asks for all seven; an automatic one for the two "-erro" logs and controles
// after a fresh failure, else for engine, console, engine-anterior and controles. Row order is
// also the order of the logs in the report.
constexpr std::array<EngineLogSource, 7> kEngineLogs{{
    {"engine", "boot.txt", false, true, false, true},
    {"console", "console.txt", false, true, false, true},
    {"engine-erro", "boot-erro.txt", false, true, true, false},
    {"console-erro", "console-erro.txt", false, true, true, false},
    {"engine-anterior", "boot.prev.txt", false, true, false, true},
    {"console-anterior", "console.prev.txt", false, true, false, false},
    {"controles", "bh-controllers.txt", true, true, true, true},
}};

constexpr std::uint64_t kFreshErrorSeconds = 86400;
constexpr std::size_t kLauncherTailLines = 2000;
constexpr std::size_t kBootTailLines = 3000;
constexpr std::size_t kEngineLogLines = 4000;
constexpr std::size_t kCrashStackLines = 120;
constexpr std::size_t kCrashFileLines = 150;
constexpr std::size_t kCrashFilesKept = 3;
constexpr std::size_t kBhErrorsTailLines = 2000;
constexpr std::size_t kLauncherCrashLines = 200;
constexpr std::size_t kGpuLinesKept = 3;

// Floors to the second and then to the day; the remainder is the time of day. 90061 seconds after
// the epoch gives "1970-01-02 01:01:01".
std::string utc_date_text(SystemTime t) {
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto day = std::chrono::floor<std::chrono::days>(secs);
  std::chrono::year_month_day ymd{day};
  std::chrono::hh_mm_ss hms{secs - day};
  return fmt::format("{}-{:02}-{:02} {:02}:{:02}:{:02}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                     hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

// One engine log as it is attached: a header with the file's date, then its
// lines without boot timings and with only the last three GPU samples.
std::optional<std::string> engine_log_text(const fs::path& path) {
  // A file dated before 1970 is left out, like one whose date can't be read.
  auto modified = modification_time(path);
  if (!modified || *modified < SystemTime{}) return std::nullopt;
  auto tail = read_log_tail(path, kEngineLogLines);
  if (!tail) return std::nullopt;
  auto lines = split_lines(*tail);
  std::set<std::size_t> gpu;
  for (std::size_t i = lines.size(); i-- > 0 && gpu.size() < kGpuLinesKept;)
    if (lines[i].find("gpu at frame") != std::string_view::npos) gpu.insert(i);
  std::string filtered = join_lines(filter_engine_log_lines(*tail, gpu));
  // Tested before the header is added; otherwise a log of nothing but boot timings would be
  // attached as a bare date.
  if (unicode_trim(filtered).empty()) return std::nullopt;
  return fmt::format("# arquivo de {} UTC\n{}", utc_date_text(*modified), filtered);
}

void add_crash_files(const fs::path& folder, SystemTime now, std::vector<ReportLog>& logs) {
  std::error_code ec;
  fs::directory_iterator listing(folder, ec);
  if (ec) return;
  std::vector<CrashFile> found;
  while (auto f = next_recent_crash_file(listing, now)) found.push_back(std::move(*f));
  // Newest first, so the cut below drops the oldest; files with equal times keep their listing
  // order.
  std::stable_sort(found.begin(), found.end(),
                   [](const CrashFile& a, const CrashFile& b) { return a.modified > b.modified; });
  // Cut before reading, so at most three files are opened. One with a blank tail is not replaced
  // by the fourth.
  if (found.size() > kCrashFilesKept) found.resize(kCrashFilesKept);
  for (const auto& f : found) {
    if (auto tail = read_log_tail(f.path, kCrashFileLines))
      logs.push_back({"crash-" + text_from_bytes(path_text(f.path.filename())), std::move(*tail)});
  }
}

// Counts the escaped size without building the string: a letter, a quote and a line feed take 2 +
// 1 + 2 + 2 = 7. Bytes of multi-byte UTF-8 characters count one each, as they are not escaped.
std::uint64_t json_string_size(std::string_view text) {
  std::uint64_t n = 2;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') n += 2;
    else if (c < 0x20) n += 6;  // \u00XX
    else n += 1;
  }
  return n;
}

bool is_hex_id(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::uint64_t random_u64() {
  std::uint64_t v = 0;
  // RAND_bytes returns 1 only on success; otherwise two 32-bit draws from the system's random
  // device fill the high and low halves.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) == 1) return v;
  std::random_device device;
  return (std::uint64_t(device()) << 32) ^ device();
}

// Lowest byte first whatever the machine's byte order: 0x0102 appends 02, 01 and six zero bytes.
void put_le(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xFF);
}

}  // namespace

fs::path report_logs_dir(const EngineFolders& folders) {
  if (folders.engine) return folders.engine->root / "logs";
  return data_dir() / "engine" / "logs";
}

std::string windows_version_line(std::string_view build_number, std::string_view display_version) {
  // A build text that is no plain number, or is above 32 bits, counts as 0 and gives plain
  // "Windows"; the line still shows the text as it came.
  std::uint64_t build = parse_plain_unsigned(build_number, UINT32_MAX).value_or(0);
  const char* name = build >= 22000 ? "Windows 11" : build >= 1 ? "Windows 10" : "Windows";
  std::string line = fmt::format("{} {} (build {}, x86_64)", name, display_version, build_number);
  std::string out;
  // An empty display version leaves two spaces in a row; this makes "Windows 10  (build 19045,
  // x86_64)" read "Windows 10 (build 19045, x86_64)".
  for (std::size_t i = 0; i < line.size(); ++i) {
    out += line[i];
    if (line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' ') ++i;  // one pass: "   " keeps two
  }
  return out;
}

std::string current_os_line() {
  if (auto other = non_windows_system_line()) return *other;
  constexpr std::string_view kKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  auto build = read_registry_string(RegistryRoot::LocalMachine, kKey, "CurrentBuildNumber").value_or("");
  auto display = read_registry_string(RegistryRoot::LocalMachine, kKey, "DisplayVersion").value_or("");
  return windows_version_line(build, display);
}

std::string engine_version_text(const std::optional<EngineInstall>& engine, const std::optional<fs::path>& package) {
  std::optional<std::string> version;
  if (package) {
    std::string stem = text_from_bytes(path_text(package->stem()));
    // "engine-2.4.1.zip" has the stem "engine-2.4.1" and gives "2.4.1". A stem without a dash is
    // used whole; one that ends in a dash gives no version.
    std::size_t dash = stem.rfind('-');
    std::string part = dash == std::string::npos ? stem : stem.substr(dash + 1);
    if (!part.empty()) version = std::move(part);
  }
  // The installed engine decides before the package does, so a user's own folder never shows a
  // package version.
  if (engine && engine->managed) return version.value_or("montada (sem pacote)");
  if (engine) return "pasta própria";
  if (version) return fmt::format("{} (não montada)", *version);
  return "nenhuma";
}

std::string report_install_id(SystemTime now) {
  fs::path path = data_dir() / "install-id";
  if (auto text = read_file_head(path, 4096)) {
    // Needs a name of its own: id is a view into it.
    std::string decoded = text_from_bytes(*text);
    std::string_view id = unicode_trim(decoded);
    // A valid id is returned without rewriting the file, which keeps it the same from report to
    // report.
    if (is_hex_id(id)) return std::string(id);
  }
  // The seed is 48 bytes: 32 random ones, the time in 8 and 8 zeros. The first 32 hex digits of
  // its SHA-256 are the id, the form is_hex_id accepts next time.
  std::string seed;
  for (int i = 0; i < 4; ++i) put_le(seed, random_u64());
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  put_le(seed, ns < 0 ? 0 : static_cast<std::uint64_t>(ns));  // a 128-bit little-endian count
  put_le(seed, 0);
  std::string id = sha256_hex(seed).substr(0, 32);
  // Errors here and in the write are ignored: this report still has its id, but the next one will
  // draw another.
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  (void)write_file_atomic(path, id);
  return id;
}

std::uint64_t report_logs_size(const std::vector<ReportLog>& logs) {
  std::uint64_t size = 0;
  for (const auto& log : logs) size += json_string_size(log.text) + log.name.size() + 6;
  return size;
}

// Each pass removes more than half of the longest text, so the loop ends. From "aaaa\nbbbb\ncc",
// 12 bytes, the search starts at 6, finds the line feed at 9 and leaves "cc". Without a line feed
// in the second half the whole text goes, and the log stays as a name with empty text.
void trim_logs_to_budget(std::vector<ReportLog>& logs) {
  while (!logs.empty() && report_logs_size(logs) > kReportLogsBudget) {
    std::size_t longest = 0;
    for (std::size_t i = 1; i < logs.size(); ++i)
      if (logs[i].text.size() >= logs[longest].text.size()) longest = i;
    std::string& text = logs[longest].text;
    if (text.empty()) return;  // only names left: nothing more to cut
    std::size_t nl = text.find('\n', text.size() / 2);
    text.erase(0, nl == std::string::npos ? text.size() : nl + 1);
  }
}

ReportData build_report(std::string_view kind, const EngineFolders& folders, std::string_view error, SystemTime now) {
  // Any kind other than "manual" is handled as automatic.
  const bool manual = kind == kReportManual;
  const fs::path logs_dir = report_logs_dir(folders);
  const fs::path data = data_dir();
  // The account token never leaves in a report, wherever it was written.
  std::vector<std::string> extra_words;
  if (auto token = read_account_token(folders.storage)) extra_words.push_back(std::move(*token));
  std::vector<ReportLog> logs;

  // The launcher's own log.
  std::string launcher_tail = read_log_tail(data / "launcher.log", kLauncherTailLines).value_or("");
  // Only the last 200 or 120 lines are attached; the longer tail is kept for the palette
  // diagnostics below.
  logs.push_back({"launcher", keep_last_lines(launcher_tail, manual ? 200 : 120)});

  // Read apart from the attached "engine" log, unfiltered and without the date header, for the
  // palette diagnostics.
  std::string boot_tail = read_log_tail(logs_dir / "boot.txt", kBootTailLines).value_or("");

  // The engine's logs: those of a failed run of the last day for an automatic
  // report when there is one, else those of the last run.
  const bool fresh_error = modified_within(logs_dir / "boot-erro.txt", kFreshErrorSeconds, now);
  for (const auto& source : kEngineLogs) {
    bool wanted = manual ? source.manual : fresh_error ? source.auto_fresh_error : source.auto_otherwise;
    if (!wanted) continue;
    fs::path path = (source.in_storage ? folders.storage : logs_dir) / source.file;
    if (auto text = engine_log_text(path)) logs.push_back({source.name, std::move(*text)});
  }

  // Crash files of the engine from the last three days.
  if (modified_within(logs_dir / "crash-stack.txt", kRecentCrashSeconds, now)) {
    if (auto tail = read_log_tail(logs_dir / "crash-stack.txt", kCrashStackLines))
      logs.push_back({"crash", std::move(*tail)});
  }
  add_crash_files(logs_dir / "crash", now, logs);

  std::string bh_errors = read_log_tail(folders.storage / "bh-errors.txt", kBhErrorsTailLines).value_or("");
  if (!bh_errors.empty()) logs.push_back({"bh-errors", keep_last_lines(bh_errors, manual ? 200 : 100)});

  // Unlike the engine's crash files, this one is attached whatever its age.
  if (auto tail = read_log_tail(launcher_crash_path(), kLauncherCrashLines))
    logs.push_back({"launcher-crash", std::move(*tail)});

  // Manual reports tell whether the palettes switched on reached the game.
  CommunityDiagnostics community;
  if (manual) {
    // The line feed keeps the last boot line and the first error line from merging into one.
    community = collect_community_diagnostics(folders.storage, boot_tail + "\n" + bh_errors, launcher_tail, extra_words);
    if (community.log) logs.push_back({"comunidade", std::move(*community.log)});
  }

  // Scrub, drop what became blank, and keep the request small.
  for (auto& log : logs) log.text = scrub_personal_data(log.text, extra_words);
  std::erase_if(logs, [](const ReportLog& log) { return unicode_trim(log.text).empty(); });
  trim_logs_to_budget(logs);

  ReportData r;
  r.kind = std::string(kind);
  // Decoded first, so the scrubber and the JSON get valid UTF-8 even from a damaged error text.
  r.error = scrub_personal_data(text_from_bytes(error), extra_words);
  r.launcher_version = kLauncherVersion;
  r.engine_version = engine_version_text(folders.engine, find_engine_bundle());
  r.game_version = folders.game_build.empty() ? "?" : folders.game_build;
  r.os = current_os_line();
  // Called only for automatic reports, because the call itself can create the id file.
  if (!manual) r.install_id = report_install_id(now);
  r.logs = std::move(logs);
  r.cores = std::move(community.cores);
  r.cores_desligadas = community.cores_desligadas;
  return r;
}

}  // namespace tl
