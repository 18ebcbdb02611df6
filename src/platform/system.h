#pragma once
// Facts about the running process and the user's folders.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tl {

// The process arguments as UTF-8 (Windows reads the UTF-16 command line).
std::vector<std::string> process_arguments(int argc, char** argv);

// Full path of the running executable; nullopt when the system cannot tell.
std::optional<std::filesystem::path> current_exe_path();

// %LOCALAPPDATA% (Linux: $XDG_DATA_HOME, else ~/.local/share); nullopt when none.
std::optional<std::filesystem::path> local_app_data();
// %APPDATA% (Linux: $XDG_CONFIG_HOME, else ~/.config); nullopt when none.
std::optional<std::filesystem::path> roaming_app_data();

// The current thread's backtrace, one numbered frame a line.
std::string capture_backtrace();

// Ends the process at once with code: flushes the standard streams, runs no
// static destructors (detached workers may still be running).
[[noreturn]] void end_process(int code);

}  // namespace tl
