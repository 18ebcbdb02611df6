/*
 * Adapts the App's snapshot and settings to the arguments the report functions take, with
 * app_engine_folders supplying the folders for both calls.
 */
#include "app/report/report_handoff.h"

#include <variant>

#include "app/app.h"
#include "report/auto_report.h"
#include "report/report_form.h"

namespace tl {

EngineFolders app_engine_folders(const App& app) {
  // Null until the game file has been inspected; the folders are then worked out without a build
  // name.
  const auto* inspection = std::get_if<SwfInspection>(&app.snapshot.game_file);
  return engine_folders(inspection ? inspection->build : "", app.snapshot.engine_info, app.settings);
}

void report_previous_launcher_crash(App& app) {
  report_previous_launcher_crash(app.settings, app_engine_folders(app));
}

void open_report_form(App& app, Gui& gui, std::string error) {
  app.report_form = open_report_form(app.settings, app_engine_folders(app), std::move(error), gui.repaint_handle());
}

}  // namespace tl
