#include "platform/file_io.h"

#include <windows.h>

#include <utility>

#include "platform/win32/error_text.h"

namespace tl {
namespace {

// ERROR_ACCESS_DENIED becomes the portable "permission denied"; every other
// code keeps the system's own text.
std::error_code win_error(DWORD e) {
  if (e == ERROR_ACCESS_DENIED) return std::make_error_code(std::errc::permission_denied);
  return {int(e), std::system_category()};
}

struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& p) {
  Handle f{CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return std::unexpected(win_error(GetLastError()));
  std::string out;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(f.h, &size) && size.QuadPart > 0) out.reserve(size_t(size.QuadPart));
  char block[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(f.h, block, sizeof block, &got, nullptr)) return std::unexpected(win_error(GetLastError()));
    if (got == 0) break;
    out.append(block, got);
  }
  return out;
}

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return win_error(GetLastError());
  return {};
}

std::error_code create_new_file(const std::filesystem::path& p) {
  HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return std::make_error_code(std::errc::file_exists);
    return win_error(e);
  }
  if (!CloseHandle(h)) return win_error(GetLastError());
  return {};
}

std::string file_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return win32_error_text(DWORD(ec.value()));
  if (ec == std::errc::permission_denied) return win32_error_text(ERROR_ACCESS_DENIED);
  return ec.message();
}

std::string error_code_text(const std::error_code& ec) { return ec.message(); }

std::expected<FileWriter, std::error_code> open_file_writer(const std::filesystem::path& p) {
  HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(win_error(GetLastError()));
  return FileWriter(reinterpret_cast<std::intptr_t>(h));
}

FileWriter::~FileWriter() { (void)close(); }

std::error_code FileWriter::write(std::string_view bytes) {
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD chunk = left > 0x40000000 ? 0x40000000 : DWORD(left);
    DWORD wrote = 0;
    if (!WriteFile(h, at, chunk, &wrote, nullptr)) return win_error(GetLastError());
    at += wrote;
    left -= wrote;
  }
  return {};
}

std::error_code FileWriter::sync() {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) return win_error(GetLastError());
  return {};
}

std::error_code FileWriter::close() {
  if (handle_ == kClosed) return {};
  HANDLE h = reinterpret_cast<HANDLE>(std::exchange(handle_, kClosed));
  if (!CloseHandle(h)) return win_error(GetLastError());
  return {};
}

}  // namespace tl
