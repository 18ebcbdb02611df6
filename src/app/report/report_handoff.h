#pragma once
// What the window hands the problem reports, in the App's terms: the crash
// left by the previous run and the report form. The automatic gate itself is
// report/auto_report.h's maybe_send_auto_report, called with app_engine_folders.
#include <string>

#include "engine/folders.h"

namespace tl {

struct App;
class Gui;

// The engine folders of the window's copies (inspected build, engine record, settings).
EngineFolders app_engine_folders(const App& app);

// The previous run's crash, when there is one, to the automatic-report gate. Window thread.
void report_previous_launcher_crash(App& app);

// Opens the problem-report form with the given error text (may be empty),
// replacing an open one. Window thread.
void open_report_form(App& app, Gui& gui, std::string error);

}  // namespace tl
