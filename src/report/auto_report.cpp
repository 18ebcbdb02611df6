/*
 * Decides whether an error is reported automatically, and sends the report on a worker thread. An
 * error passes the gate, which weighs the kind of failure, the settings and a history file of
 * recent reports; only a Send decision starts the worker, which builds the report, sends it and
 * logs the outcome. A crash left by an earlier run takes the same path, with its text read from
 * the crash file. The history is written before the worker starts, so the limits already hold
 * while a report is under way.
 */
#include "report/auto_report.h"

#include <fmt/format.h>

#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/folders.h"
#include "core/json.h"
#include "core/text.h"
#include "core/unicode.h"
#include "patchlib/digest.h"
#include "platform/env.h"
#include "platform/thread.h"
#include "report/report_data.h"
#include "report/sender.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kHistoryReadBytes = 1024 * 1024;
constexpr std::uint64_t kCrashHeadBytes = 64 * 1024;

nlohmann::json read_history() {
  auto text = read_file_head(report_history_path(), kHistoryReadBytes);
  nlohmann::json doc;
  if (text) doc = parse_json(*text);
  // A missing, unreadable or non-object history counts as empty. An object without "sent" passes
  // through, which is why the gate looks the key up with find.
  if (!doc.is_object()) doc = nlohmann::json{{"sent", nlohmann::json::array()}};
  return doc;
}

}  // namespace

fs::path report_history_path() { return data_dir() / "relatorios.json"; }

std::string error_first_line(std::string_view error) {
  auto lines = split_lines(error);
  return lines.empty() ? std::string() : std::string(lines.front());
}

// Identifies an error by its first line alone, as 16 hex digits: two errors that differ only in
// later lines share a key and count as repeats.
std::string report_key(std::string_view error) { return sha256_hex(error_first_line(error)).substr(0, 16); }

bool is_expected_failure(std::string_view error) {
  // Only the error is lowered here, so a phrase containing capitals would never match.
  std::string lower = unicode_lower(error);
  for (auto phrase : kExpectedFailurePhrases)
    if (lower.find(phrase) != std::string::npos) return true;
  return false;
}

// Entries are [key, seconds] pairs; malformed ones are skipped. index moves past each entry
// examined, including the one returned, so calling again with the same index resumes the scan
// until nullopt.
std::optional<SentEntry> find_recent_sent_entry(const nlohmann::json& sent, std::size_t& index, std::uint64_t now) {
  if (!sent.is_array()) return std::nullopt;
  while (index < sent.size()) {
    const auto& e = sent[index++];
    if (!e.is_array() || e.size() < 2 || !e[0].is_string()) continue;
    const auto& t = e[1];
    std::uint64_t secs;
    if (t.is_number_unsigned()) secs = t.get<std::uint64_t>();
    else if (t.is_number_integer() && t.get<std::int64_t>() >= 0) secs = std::uint64_t(t.get<std::int64_t>());
    else continue;
    // A time ahead of the clock gets age 0 and counts as recent: with now 1000 and secs 1500, the
    // plain unsigned subtraction would wrap to a huge age and drop the entry.
    std::uint64_t age = secs > now ? 0 : now - secs;
    if (age < kAutoReportWindowSeconds) return SentEntry{e[0].get<std::string>(), secs};
  }
  return std::nullopt;
}

AutoReportDecision auto_report_gate(const Settings& settings, std::string_view error, bool reportable, std::uint64_t now) {
  if (!reportable || is_expected_failure(error)) {
    append_launcher_log(fmt::format(fmt::runtime(kLogAutoIgnored), error_first_line(error)));
    return AutoReportDecision::Expected;
  }
  // The second setting defaults to false, so nothing is sent until it has been turned on. This
  // exit comes before the history is touched, so a switched-off report uses up none of the daily
  // allowance.
  if (!get_setting_bool(settings, "relatorios_auto", true) || !get_setting_bool(settings, "relatorios_aviso", false) ||
      env_is_set("TAMBERLUNE_NO_REPORTS"))
    return AutoReportDecision::Off;

  const std::string key = report_key(error);
  nlohmann::json history = read_history();
  std::vector<SentEntry> recent;
  if (auto sent = history.find("sent"); sent != history.end()) {
    std::size_t index = 0;
    while (auto e = find_recent_sent_entry(*sent, index, now)) recent.push_back(std::move(*e));
  }
  if (recent.size() >= std::size_t(kAutoReportsPerDay)) return AutoReportDecision::Limited;
  for (const auto& e : recent)
    if (e.key == key) return AutoReportDecision::Limited;

  // Recorded before it is sent: a report that then fails to arrive still counts.
  recent.push_back({key, now});
  nlohmann::json sent = nlohmann::json::array();
  for (const auto& e : recent) sent.push_back(nlohmann::json::array({e.key, e.secs}));
  // Replaces the list with the recent entries plus this one, which drops expired and malformed
  // entries; other keys of the object are kept.
  history["sent"] = std::move(sent);
  std::error_code ec;
  fs::create_directories(report_history_path().parent_path(), ec);
  (void)write_file_atomic(report_history_path(), history.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return AutoReportDecision::Send;
}

void send_auto_report_job(const EngineFolders& folders, const std::string& error, const std::string& status) {
  ReportData data = build_report(kReportAuto, folders, error);
  ReportOutcome outcome = send_report(data, status, std::nullopt);
  if (auto* ok = std::get_if<ReportAccepted>(&outcome))
    append_launcher_log(fmt::format(fmt::runtime(kLogAutoSent), ok->id));
  else
    append_launcher_log(fmt::format(fmt::runtime(kLogAutoRefused), std::get<ReportRefused>(outcome).text));
}

void maybe_send_auto_report(const Settings& settings, const EngineFolders& folders, std::string error, bool reportable) {
  if (auto_report_gate(settings, error, reportable, unix_seconds_now()) != AutoReportDecision::Send) return;
  // Everything is captured by value because the worker can outlive the caller's references; the
  // status address is worked out here, so the thread never reads the settings.
  spawn_worker([folders, error = std::move(error), status = status_url(settings)] {
    send_auto_report_job(folders, error, status);
  });
}

std::optional<std::string> previous_launcher_crash_error() {
  fs::path path = launcher_crash_path();
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  // Only the head: the first line is the crash hook's summary, the rest a backtrace.
  std::string line;
  if (auto head = read_file_head(path, kCrashHeadBytes)) line = error_first_line(text_from_bytes(*head));
  // The file's existence is enough to report a crash: a blank first line or a failed read gives
  // the general text instead.
  if (unicode_trim(line).empty()) return std::string(kLauncherCrashed);
  return line;
}

void report_previous_launcher_crash(const Settings& settings, const EngineFolders& folders) {
  if (auto error = previous_launcher_crash_error()) maybe_send_auto_report(settings, folders, std::move(*error), true);
}

}  // namespace tl
