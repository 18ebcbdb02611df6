/*
 * Asks Windows for its own folders through one helper that handles buffer growth and falls back to
 * the usual path on drive C if the call fails.
 */
#include "platform/win32/system_dirs.h"

#include <windows.h>

#include <string>

namespace tl {

namespace {
template <typename Ask>
std::filesystem::path ask_folder(Ask ask, const wchar_t* fallback) {
  std::wstring buf(MAX_PATH, L'\0');
  UINT n = ask(buf.data(), UINT(buf.size()));
  // When the buffer is too small, the result is the size needed with the terminator; when it fits,
  // the length without it. A 300-unit path gives 301, and the retry gives 300.
  if (n >= buf.size()) {
    buf.resize(n);
    n = ask(buf.data(), UINT(buf.size()));
  }
  if (n == 0 || n >= buf.size()) return fallback;
  buf.resize(n);
  return std::filesystem::path(std::move(buf));
}
}  // namespace

std::filesystem::path system_directory() {
  return ask_folder([](wchar_t* b, UINT n) { return GetSystemDirectoryW(b, n); }, L"C:\\Windows\\System32");
}

std::filesystem::path windows_directory() {
  // The shared Windows folder, also under a terminal server's per-user one.
  return ask_folder([](wchar_t* b, UINT n) { return GetSystemWindowsDirectoryW(b, n); }, L"C:\\Windows");
}

}  // namespace tl
