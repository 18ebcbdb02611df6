#pragma once
// Handing things to the desktop: open with the default handler, show in the
// file manager, a notification, a file on the clipboard. On Linux these are
// xdg-open, notify-send and wl-copy or xclip, each started without a shell.
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace tl {

inline constexpr std::string_view kShellOpenFailed = "Não consegui abrir o Ubisoft Connect.";
inline constexpr std::string_view kClipboardCopyFailed = "Não deu para copiar o arquivo.";

// Opens a file, folder, web address or application link with the shell's
// "open" verb. Error: kShellOpenFailed (whatever was opened). Any thread.
Status shell_open(std::string_view target);

// Shows a path in Explorer (Linux: the default handler), without waiting;
// failures are ignored. Any thread.
void open_in_explorer(std::string_view path);

// A balloon notification with the launcher's icon for 10 s (PowerShell on
// Windows, notify-send on Linux), not waited for; failures are ignored.
void show_balloon_notification(std::string_view title, std::string_view text);

// Puts one file on the clipboard as a file-drop list, waiting for the tool
// to finish. Error: kClipboardCopyFailed. Window thread (it waits).
Status copy_file_to_clipboard(const std::filesystem::path& file);

}  // namespace tl
