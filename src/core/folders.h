#pragma once
// Where the launcher keeps its files, and its one log.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tl {

std::filesystem::path data_dir();                            // never fails; not created here
std::optional<std::filesystem::path> settings_file_path();   // nullopt: no settings file
std::filesystem::path launcher_crash_path();                 // data_dir() / "launcher-crash.txt"

// Unix seconds of the system clock, 0 before 1970.
unsigned long long unix_seconds_now();

// Appends "{seconds} {message}\n" to launcher.log; any thread; errors dropped.
void append_launcher_log(std::string_view message);

}  // namespace tl
