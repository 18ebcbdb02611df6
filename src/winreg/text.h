#pragma once
// The pure pieces of the Windows helpers: UTF-16 conversion, process-name
// comparison and quoting for PowerShell and the Windows command line. No OS
// calls, so they behave the same on every system.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// UTF-16 units of text followed by one zero unit; invalid UTF-8 becomes U+FFFD.
std::u16string to_wide(std::string_view text);

// Text of the first `units` units of buf, up to the first zero unit;
// unpaired surrogates become U+FFFD.
std::string from_wide(const char16_t* buf, std::size_t units);

// Windows' executable-name rule: same byte length, same bytes after mapping
// only A-Z to a-z.
bool process_names_equal(std::string_view a, std::string_view b);

// Doubles every single quote (and the typographic ones U+2018..U+201B, which
// PowerShell also takes as ending a quoted string) for use inside '...'.
std::string quote_powershell(std::string_view text);

// One argument quoted so that CommandLineToArgvW gives it back unchanged.
std::string quote_windows_argument(std::string_view arg);

// A name Windows reserves for a device whatever its extension or folder
// ("NUL.tle", "con", "COM1.txt", "lpt9 .x", "CONIN$"): a file of that name
// opens the device. The part before the first dot, trailing spaces dropped,
// compared without ASCII case; COM and LPT take 0-9 and the superscripts ¹²³.
bool is_windows_device_name(std::string_view file_name);

// One plain file or folder name that stays where it is joined: not empty,
// not ending in a dot or a space (which Windows drops: "." and ".." are out),
// no slash, backslash, drive colon, control character or NUL, and no device
// name.
bool is_plain_file_name(std::string_view name);

// A path on a drive of this machine by its shape: "X:\..." or "X:/...".
// Relative paths (searched from the current folder), drive-relative "X:foo",
// UNC shares "\\server\share", and "\\?\" or "\\.\" forms are not.
bool is_drive_absolute_path(std::string_view path);

// Explorer's one argument: the path always inside double quotes, since
// Explorer splits an unquoted line at commas; Explorer reads no backslash
// escapes, and a quote (which no Windows path holds) is dropped.
std::string explorer_argument(std::string_view path);

// The program and its arguments as one Windows command line.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace tl
