/*
 * Turns a Win32 error code into the system's message, trimmed of its line end, with the number in
 * brackets after it, or into "erro" and the number when the system has no text.
 */
#include "platform/win32/error_text.h"

#include <windows.h>

#include <fmt/format.h>

#include "platform/win32/wide.h"

namespace tl {

std::string win32_error_text(unsigned long code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
  std::string text = n ? narrow(std::wstring_view(buf, n)) : std::string();
  // FORMAT_MESSAGE_ALLOCATE_BUFFER leaves the text in memory that is this function's to free.
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.empty() ? fmt::format("erro {}", code) : fmt::format("{} (erro {})", text, code);
}

}  // namespace tl
