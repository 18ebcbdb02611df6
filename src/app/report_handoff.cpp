/*
 * Turns each report request into a line of the launcher log. A crash text left on disk is cut to
 * its first line and passes through the same gate as any other failure, marked as reportable; the
 * gate picks its message by that flag. The engine folders it is handed come from the app's
 * snapshot and settings.
 */
#include "app/report_handoff.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <variant>

#include "app/app.h"
#include "core/files.h"
#include "core/folders.h"

namespace tl {

namespace {

std::string_view first_line(std::string_view text) {
  auto end = text.find_first_of("\r\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

}  // namespace

void maybe_send_auto_report(const Settings&, const EngineFolders&, std::string_view error, bool reportable) {
  // The format is chosen at run time, so it gets no compile-time check: both messages must keep a
  // single {}.
  append_launcher_log(fmt::format(fmt::runtime(reportable ? kLogAutoReportNoSender : kLogAutoReportSkipped),
                                  first_line(error)));
}

void report_previous_launcher_crash(App& app) {
  std::error_code ec;
  const auto path = launcher_crash_path();
  if (!std::filesystem::exists(path, ec)) return;
  auto text = read_file(path);
  // A view into text, which must outlive it; an unreadable file or a blank first line leaves it
  // empty.
  std::string_view line = text ? first_line(*text) : std::string_view();
  std::string error(line.empty() ? std::string_view(kCrashWithoutText) : line);
  maybe_send_auto_report(app.settings, app_engine_folders(app), error, true);
}

void open_report_form(App&, Gui&, std::string_view) { append_launcher_log(kLogReportFormMissing); }

EngineFolders app_engine_folders(const App& app) {
  const auto* inspection = std::get_if<SwfInspection>(&app.snapshot.game_file);
  return engine_folders(inspection ? inspection->build : "", app.snapshot.engine_info, app.settings);
}

}  // namespace tl
