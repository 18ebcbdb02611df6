/*
 * Answers questions about the running process and its user folders, and controls how it loads
 * libraries and ends. The functions share no state of their own, but restrict_library_search
 * changes the whole process and affects only library loads made after it.
 */
#include "platform/system.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "platform/env.h"
#include "platform/win32/wide.h"

namespace tl {

void restrict_library_search() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// Ignores the parameters and parses the wide command line instead, since narrow arguments can lose
// characters outside the active code page. The program name stays at index 0; a failed parse gives
// an empty list.
std::vector<std::string> process_arguments(int, char**) {
  int n = 0;
  LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> out;
  for (int i = 0; wargv && i < n; ++i) out.push_back(narrow(wargv[i]));
  if (wargv) LocalFree(wargv);
  return out;
}

std::vector<std::string> current_process_arguments() { return process_arguments(0, nullptr); }

bool self_update_replaces_executable() { return true; }

std::optional<std::filesystem::path> current_exe_path() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0) return std::nullopt;
    // A length below the buffer size means the path fit. A length equal to it means the path was
    // cut, so the buffer doubles from 260 and the call is repeated, up to 33280 units.
    if (n < buf.size()) return std::filesystem::path(std::wstring(buf.data(), n));
    if (buf.size() > 32768) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

std::optional<std::filesystem::path> local_app_data() {
  return env_path("LOCALAPPDATA");
}

std::optional<std::filesystem::path> roaming_app_data() {
  return env_path("APPDATA");
}

std::optional<std::string> non_windows_system_line() { return std::nullopt; }

std::string capture_backtrace() {
  void* frames[62];
  USHORT n = CaptureStackBackTrace(0, 62, frames, nullptr);
  HMODULE self = GetModuleHandleW(nullptr);
  std::string out;
  for (USHORT i = 0; i < n; ++i) {
    HMODULE mod = nullptr;
    // Looks up the module by an address inside it without adding a reference, so nothing has to be
    // released. If the lookup fails, mod stays null and the raw address is printed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(frames[i]), &mod);
    if (mod == self) {
      // An offset from the load base stays the same wherever the image is loaded: base 0x140000000
      // and frame 0x140001234 give 0x1234.
      out += fmt::format("{:4}: tamberlune.exe+0x{:x}\n", i,
                         reinterpret_cast<uintptr_t>(frames[i]) - reinterpret_cast<uintptr_t>(self));
    } else {
      out += fmt::format("{:4}: {}\n", i, frames[i]);
    }
  }
  return out;
}

void end_process(int code) {
  // _Exit skips exit handlers and static destructors and need not flush streams, so buffered
  // output is written out first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

std::uint32_t current_process_id() { return std::uint32_t(GetCurrentProcessId()); }

}  // namespace tl
