#pragma once
// Facts about the running process and the user's folders.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tl {

// First thing in main: DLLs are then loaded only from the system folder
// (System32), never from the launcher's folder or the current one, where
// anyone who can drop a file could plant one; the delay-loaded imports and
// the window library's own loads go through that search. Nothing on Linux.
void restrict_library_search();

// The process arguments as UTF-8 (Windows reads the UTF-16 command line).
std::vector<std::string> process_arguments(int argc, char** argv);

// This process's arguments as it was started, program first (Linux reads
// /proc/self/cmdline); empty when the system cannot tell. Any thread.
std::vector<std::string> current_process_arguments();

// The running process's id. Any thread.
std::uint32_t current_process_id();

// Whether a launcher update replaces the running executable: the manifest's
// launcher entry carries a Windows program, so only the Windows build does;
// on Linux the system's package owns the binary.
bool self_update_replaces_executable();

// Full path of the running executable; nullopt when the system cannot tell.
std::optional<std::filesystem::path> current_exe_path();

// %LOCALAPPDATA% (Linux: $XDG_DATA_HOME, else ~/.local/share); nullopt when none.
std::optional<std::filesystem::path> local_app_data();
// %APPDATA% (Linux: $XDG_CONFIG_HOME, else ~/.config); nullopt when none.
std::optional<std::filesystem::path> roaming_app_data();

// The running system in a problem report's words when it is not Windows,
// from uname and os-release: "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12
// (bookworm), x86_64)". nullopt on Windows, whose version the registry gives.
std::optional<std::string> non_windows_system_line();

// The current thread's backtrace, one numbered frame a line.
std::string capture_backtrace();

// Ends the process at once with code: flushes the standard streams, runs no
// static destructors (detached workers may still be running).
[[noreturn]] void end_process(int code);

}  // namespace tl
