#pragma once
// The crash hook: any failure that is not a result value (std::terminate, an
// uncaught exception, a fatal signal, fatal()) writes launcher-crash.txt.
#include <string>
#include <string_view>

namespace tl {

// "{seconds} launcher 1.0.18 travou: {description}\n{backtrace}"
std::string crash_text(unsigned long long seconds, std::string_view description, std::string_view backtrace);

// Installs the hook for every thread of the process (window mode only).
void install_crash_hook();
bool crash_hook_installed();

// Writes the crash file now (used by the hook and by fatal()).
void write_crash_file(std::string_view description);

}  // namespace tl
