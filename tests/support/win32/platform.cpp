#include "support/platform.h"

#include <windows.h>

namespace tl::test {

bool on_windows() { return true; }

bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::errc folder_as_file_error() { return std::errc::permission_denied; }
std::string missing_file_text() { return std::system_category().message(ERROR_FILE_NOT_FOUND); }

}  // namespace tl::test
