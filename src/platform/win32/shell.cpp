#include "platform/shell.h"

#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

#include "core/paths.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/win32/wide.h"
#include "winreg/text.h"

namespace tl {

namespace {

ProcessSpec quiet(std::string program, std::vector<std::string> args, ConsoleMode console) {
  ProcessSpec req;
  req.program = text_path(program).value_or(std::filesystem::path());
  req.args = std::move(args);
  req.in = req.out = req.err = StreamTarget::null();
  req.console = console;
  return req;
}

}  // namespace

Status shell_open(std::string_view target) {
  std::wstring what = widen(target);
  auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", what.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (r <= 32) return fail(std::string(kShellOpenFailed));
  return {};
}

void open_in_explorer(std::string_view path) {
  (void)start_process(quiet("explorer.exe", {std::string(path)}, ConsoleMode::Detached));
}

void show_balloon_notification(std::string_view title, std::string_view text) {
  auto exe = current_exe_path();
  std::string script = fmt::format(
      "Add-Type -AssemblyName System.Windows.Forms,System.Drawing; $n=New-Object System.Windows.Forms.NotifyIcon; "
      "try {{ $n.Icon=[System.Drawing.Icon]::ExtractAssociatedIcon('{}') }} catch {{ "
      "$n.Icon=[System.Drawing.SystemIcons]::Information }}; $n.BalloonTipTitle='{}'; $n.BalloonTipText='{}'; "
      "$n.Visible=$true; $n.ShowBalloonTip(10000); Start-Sleep -Seconds 11; $n.Dispose()",
      quote_powershell(exe ? path_text(*exe) : std::string()), quote_powershell(title), quote_powershell(text));
  (void)start_process(quiet("powershell",
                            {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", std::move(script)},
                            ConsoleMode::Detached));
}

Status copy_file_to_clipboard(const std::filesystem::path& file) {
  std::string script = fmt::format(
      "Add-Type -AssemblyName System.Windows.Forms; $files = New-Object "
      "System.Collections.Specialized.StringCollection; [void]$files.Add('{}'); "
      "[System.Windows.Forms.Clipboard]::SetFileDropList($files)",
      quote_powershell(path_text(file)));
  auto p = start_process(quiet("powershell.exe",
                               {"-NoProfile", "-STA", "-WindowStyle", "Hidden", "-Command", std::move(script)},
                               ConsoleMode::NoWindow));
  if (!p) return fail(std::string(kClipboardCopyFailed));
  auto code = p->wait();
  if (!code || *code != 0) return fail(std::string(kClipboardCopyFailed));
  return {};
}

}  // namespace tl
