#pragma once
// What the window hands the problem reports: a failure for the automatic
// report gate, the crash left by the previous run, and the report form.
// Until the report sender is part of the program these only log: nothing is
// sent and no form opens.
#include <string_view>

#include "core/settings.h"
#include "engine/folders.h"

namespace tl {

struct App;
class Gui;

inline constexpr const char* kLogAutoReportSkipped = "relatório automático ignorado (esperado): {}";
inline constexpr const char* kLogAutoReportNoSender = "relatório automático não enviado (sem envio nesta versão): {}";
inline constexpr const char* kLogReportFormMissing = "relatórios: o formulário ainda não faz parte desta versão";
inline constexpr const char* kCrashWithoutText = "o launcher travou";

// Returns at once; never fails; shows nothing. Any thread.
void maybe_send_auto_report(const Settings& settings, const EngineFolders& folders, std::string_view error,
                            bool reportable);

// The first line of launcher-crash.txt (or kCrashWithoutText) to the gate;
// nothing when the file does not exist. Window thread.
void report_previous_launcher_crash(App& app);

// Opens the problem-report form with the given error text (may be empty).
void open_report_form(App& app, Gui& gui, std::string_view error);

// The engine folders of the window's copies.
EngineFolders app_engine_folders(const App& app);

}  // namespace tl
