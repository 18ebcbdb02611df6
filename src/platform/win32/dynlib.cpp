/*
 * Loads a library by path at run time and looks up symbols in it; a failed load gives the system's
 * text for the error in place of a handle.
 */
#include "platform/dynlib.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace tl {

namespace {
std::string last_error_text(DWORD code) {
  wchar_t* buf = nullptr;
  // The call allocates the text itself and stores its address in buf, hence the odd cast and the
  // LocalFree below. Inserts such as %1 stay as they are, since no arguments are passed for them.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  // A code with no system text still gives its number, as in "erro 50000".
  if (text.empty()) return "erro " + std::to_string(code);
  return narrow(text);
}
}  // namespace

Result<LibraryHandle> load_library(const std::filesystem::path& path) {
  // Its own dependencies from its folder and System32 only; that flag wants
  // an absolute path.
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  HMODULE h = LoadLibraryExW(full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!h) return fail(last_error_text(GetLastError()));
  return static_cast<LibraryHandle>(h);
}

// Null when the library exports no such name.
void* library_symbol(LibraryHandle library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::optional<std::filesystem::path> system_openh264_library() { return std::nullopt; }

}  // namespace tl
