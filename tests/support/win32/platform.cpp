#include "support/platform.h"

#include <windows.h>

#include <chrono>

namespace tl::test {

bool on_windows() { return true; }

bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::errc folder_as_file_error() { return std::errc::permission_denied; }
void set_write_time(const std::filesystem::path& p, std::filesystem::file_time_type t) {
  // FILETIME: 100 ns steps since 1601, 11644473600 s before the Unix epoch.
  using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
  auto since_unix = std::chrono::duration_cast<Ticks>(std::chrono::file_clock::to_sys(t).time_since_epoch());
  ULARGE_INTEGER u;
  u.QuadPart = static_cast<unsigned long long>(since_unix.count() + 116'444'736'000'000'000LL);
  FILETIME ft{u.LowPart, u.HighPart};
  HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  bool ok = h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, nullptr, &ft);
  DWORD e = GetLastError();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) throw std::filesystem::filesystem_error("set_write_time", p, std::error_code(int(e), std::system_category()));
}
std::string missing_file_text() { return std::system_category().message(ERROR_FILE_NOT_FOUND); }

std::string missing_folder_text() { return std::system_category().message(ERROR_PATH_NOT_FOUND); }
std::string folder_as_file_text() { return std::system_category().message(ERROR_ACCESS_DENIED); }

}  // namespace tl::test
