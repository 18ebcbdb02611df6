/*
 * Hands work to the Windows shell, either directly through ShellExecuteW or by starting Explorer
 * or PowerShell as a child process. The helpers build a process description with null streams, and
 * the PowerShell features put their script text together first. Opening Explorer and showing a
 * balloon ignore the start result, while the clipboard copy waits for its child and reports
 * failure.
 */
#include "platform/shell.h"

#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

#include "core/paths.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/win32/system_dirs.h"
#include "platform/win32/wide.h"
#include "winreg/text.h"

namespace tl {

namespace {

// Tools are started by their full path in the system's folders: a bare name
// would be searched for in the launcher's folder and the current folder first.
std::filesystem::path explorer_exe() { return windows_directory() / L"explorer.exe"; }
std::filesystem::path powershell_exe() {
  return system_directory() / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
}

ProcessSpec quiet(std::filesystem::path program, std::vector<std::string> args, ConsoleMode console) {
  ProcessSpec req;
  req.program = std::move(program);
  req.args = std::move(args);
  req.in = req.out = req.err = StreamTarget::null();
  req.console = console;
  return req;
}

}  // namespace

Status shell_open(std::string_view target) {
  std::wstring what = widen(target);
  auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", what.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a number dressed up as a handle: values above 32 mean success, the rest
  // are error codes.
  if (r <= 32) return fail(std::string(kShellOpenFailed));
  return {};
}

void open_in_explorer(std::string_view path) {
  ProcessSpec req = quiet(explorer_exe(), {explorer_argument(path)}, ConsoleMode::Detached);
  // The argument from explorer_argument is already in the form Explorer parses, so it must not be
  // quoted again.
  req.args_verbatim = true;
  (void)start_process(req);
}

void show_balloon_notification(std::string_view title, std::string_view text) {
  auto exe = current_exe_path();
  // Doubled braces are fmt escapes for single ones in the script. The inserted texts stand inside
  // single-quoted PowerShell strings, so each goes through quote_powershell. The balloon belongs
  // to the script's process: it is asked to show for 10 s, and the script sleeps 11 s before
  // disposing of the icon.
  std::string script = fmt::format(
      "Add-Type -AssemblyName System.Windows.Forms,System.Drawing; $n=New-Object System.Windows.Forms.NotifyIcon; "
      "try {{ $n.Icon=[System.Drawing.Icon]::ExtractAssociatedIcon('{}') }} catch {{ "
      "$n.Icon=[System.Drawing.SystemIcons]::Information }}; $n.BalloonTipTitle='{}'; $n.BalloonTipText='{}'; "
      "$n.Visible=$true; $n.ShowBalloonTip(10000); Start-Sleep -Seconds 11; $n.Dispose()",
      quote_powershell(exe ? path_text(*exe) : std::string()), quote_powershell(title), quote_powershell(text));
  (void)start_process(quiet(powershell_exe(),
                            {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", std::move(script)},
                            ConsoleMode::Detached));
}

Status copy_file_to_clipboard(const std::filesystem::path& file) {
  std::string script = fmt::format(
      "Add-Type -AssemblyName System.Windows.Forms; $files = New-Object "
      "System.Collections.Specialized.StringCollection; [void]$files.Add('{}'); "
      "[System.Windows.Forms.Clipboard]::SetFileDropList($files)",
      quote_powershell(path_text(file)));
  // The Windows Forms clipboard works only on a single-threaded apartment thread, hence -STA.
  auto p = start_process(quiet(powershell_exe(),
                               {"-NoProfile", "-STA", "-WindowStyle", "Hidden", "-Command", std::move(script)},
                               ConsoleMode::NoWindow));
  if (!p) return fail(std::string(kClipboardCopyFailed));
  // Blocks the caller until PowerShell exits; a failed wait and a non-zero exit code both count as
  // a failed copy.
  auto code = p->wait();
  if (!code || *code != 0) return fail(std::string(kClipboardCopyFailed));
  return {};
}

}  // namespace tl
