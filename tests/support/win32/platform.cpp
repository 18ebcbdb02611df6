/*
 * Gives the tests the Windows side of file set-up that the standard library does not cover: write
 * times, links, names that are not valid text, and the system's own error texts. Links and odd
 * names take one of two routes, picked by under_wine(): under Wine a Unix program makes them, and
 * the code then waits until Wine shows the result; on Windows itself the Win32 calls are used
 * directly. Failures to make something are thrown, while the features not offered here report
 * false or nullopt.
 */
#include "support/platform.h"

#include <windows.h>
#include <winioctl.h>

#include <chrono>
#include <fstream>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/paths.h"
#include "platform/win32/wide.h"
#include "support/run.h"

namespace tl::test {

bool on_windows() { return true; }

// Wine's ntdll exports this function and Microsoft's does not, so finding the symbol is the test;
// it is not called.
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
  // The sum moves the zero point from 1970 to 1601: a time at the Unix epoch becomes
  // 116444736000000000 ticks, and earlier ones stay positive back to 1601.
  u.QuadPart = static_cast<unsigned long long>(since_unix.count() + 116'444'736'000'000'000LL);
  FILETIME ft{u.LowPart, u.HighPart};
  // Backup semantics let CreateFileW open a folder as well as a file, and FILE_WRITE_ATTRIBUTES is
  // all that SetFileTime needs.
  HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  bool ok = h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, nullptr, &ft);
  // Read before CloseHandle(), which could replace the error that the exception is to report.
  DWORD e = GetLastError();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) throw std::filesystem::filesystem_error("set_write_time", p, std::error_code(int(e), std::system_category()));
}
std::string missing_file_text() { return std::system_category().message(ERROR_FILE_NOT_FOUND); }

std::string missing_folder_text() { return std::system_category().message(ERROR_PATH_NOT_FOUND); }
std::string folder_as_file_text() { return std::system_category().message(ERROR_ACCESS_DENIED); }

namespace {

// Wine's name of a Windows path on the Unix side.
std::string unix_name(const std::filesystem::path& p) {
  using Fn = char* (*)(const wchar_t*);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  // Outside Wine the export is missing, fn is null and the call ends in the exception below.
  char* name = fn ? fn(p.c_str()) : nullptr;
  if (!name) throw std::runtime_error("no Unix name for " + path_text(p));
  std::string out = name;
  // Wine allocates the name on the process heap, so it is copied first and then given back there.
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// Wine starts Unix programs as they are; the shell puts the Latin-1 byte in.
std::filesystem::path make_on_unix_side(const std::filesystem::path& folder, std::string_view before,
                                        std::string_view after, std::optional<std::string_view> contents) {
  // After -c comes the script, filled in below, and "sh" becomes $0. The folder is therefore $1,
  // the text before the odd byte $2, the text after it $3 and the staged file, if there is one,
  // $4. Passed as parameters, the names are not parsed as shell code.
  std::vector<std::string> args{"-c", "", "sh", unix_name(folder), std::string(before), std::string(after)};
  if (contents) {
    // The contents are written under a plain name through Windows, and mv then gives the file its
    // final name, so no staged file remains.
    std::filesystem::path staged = folder / "tl-not-text.staged";
    std::ofstream(staged, std::ios::binary).write(contents->data(), std::streamsize(contents->size()));
    args[1] = "mv \"$4\" \"$1/$2$(printf '\\351')$3\"";
    args.push_back(unix_name(staged));
  } else {
    args[1] = "mkdir \"$1/$2$(printf '\\351')$3\"";
  }
  auto run = run_program("Z:\\bin\\sh", args);
  if (run.exit_code != 0) throw std::runtime_error("sh: " + run.err);
  // The handle Wine gives for a Unix program may end before the program does.
  const std::string want = std::string(before) + std::string(kReplacement) + std::string(after);
  // Up to 500 tries 10 ms apart, about five seconds. The entry is found by its text form, where
  // kReplacement takes the place of the odd byte, and the path returned is the one Wine lists.
  for (int i = 0; i < 500; ++i) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (path_text(entry.path().filename()) == want) return entry.path();
    Sleep(10);
  }
  throw std::runtime_error("Wine does not list " + want);
}

}  // namespace

namespace {

// A junction: a mount-point reparse point, which needs no privilege.
void make_junction(const std::filesystem::path& link, const std::filesystem::path& target) {
  // A reparse point is set on an existing empty folder, so the folder comes first.
  if (!CreateDirectoryW(link.c_str(), nullptr)) throw std::runtime_error("cannot make the junction's folder");
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open the junction's folder");
  std::wstring substitute = L"\\??\\" + std::filesystem::absolute(target).wstring();
  // REPARSE_DATA_BUFFER's mount-point form: the substitute name, then an empty print name.
  std::vector<char> buf(8 + 8 + (substitute.size() + 2) * sizeof(wchar_t));
  auto put16 = [&](std::size_t at, std::size_t v) { buf[at] = char(v & 0xFF), buf[at + 1] = char(v >> 8); };
  DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buf.data(), &tag, 4);
  put16(4, buf.size() - 8);                             // ReparseDataLength
  put16(8, 0);                                          // SubstituteNameOffset
  put16(10, substitute.size() * sizeof(wchar_t));       // SubstituteNameLength
  put16(12, (substitute.size() + 1) * sizeof(wchar_t)); // PrintNameOffset
  put16(14, 0);                                         // PrintNameLength
  std::memcpy(buf.data() + 16, substitute.data(), substitute.size() * sizeof(wchar_t));
  DWORD got = 0;
  BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), DWORD(buf.size()), nullptr, 0, &got, nullptr);
  CloseHandle(h);
  if (!ok) throw std::runtime_error("the system refused the junction");
}

}  // namespace

void make_link(const std::filesystem::path& link, const std::filesystem::path& target) {
  if (under_wine()) {
    auto run = run_program("Z:\\bin\\ln", {"-s", unix_name(target), unix_name(link)});
    if (run.exit_code != 0) throw std::runtime_error("ln: " + run.err);
    // The handle Wine gives for a Unix program may end before the program does.
    for (int i = 0; i < 500 && GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(10);
    return;
  }
  // A target that does not exist is not a folder, so it gets a file symbolic link.
  if (std::filesystem::is_directory(target)) return make_junction(link, target);
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    throw std::runtime_error("the system refused the symbolic link");
}

std::filesystem::path make_entry_not_text(const std::filesystem::path& folder, std::string_view before,
                                          std::string_view after, std::optional<std::string_view> contents) {
  if (under_wine()) return make_on_unix_side(folder, before, after, contents);
  // A high surrogate with no low one after it is a legal file name on Windows but not valid
  // UTF-16, so the name has no exact UTF-8 form.
  std::filesystem::path p = folder / std::filesystem::path(widen(before) + wchar_t(0xD800) + widen(after));
  if (!contents) {
    if (!CreateDirectoryW(p.c_str(), nullptr)) throw std::runtime_error("cannot make the folder");
    return p;
  }
  HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make the file");
  DWORD wrote = 0;
  WriteFile(h, contents->data(), DWORD(contents->size()), &wrote, nullptr);
  CloseHandle(h);
  return p;
}

// False says that nothing was created, so a caller has no entry to test with.
bool make_fifo(const std::filesystem::path&) { return false; }
bool link_to_zero_device(const std::filesystem::path&) { return false; }
std::optional<std::uint64_t> peak_memory_bytes(std::uint32_t) { return std::nullopt; }

}  // namespace tl::test
