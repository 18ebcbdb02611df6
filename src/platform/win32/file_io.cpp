/*
 * Reads files under a size cap, creates, renames and writes them, and holds a lock file, all
 * through Win32 handles. Both reading functions go through open_regular, which measures the file,
 * and then read_up_to, which copies blocks until the cap or the end. System failures pass through
 * win_error, and file_error_text turns such a code back into text. FileWriter and LockFileHold
 * keep their handle as an integer, with kClosed standing for none, and close it when destroyed.
 */
#include "platform/file_io.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/system.h"
#include "platform/win32/error_text.h"

namespace tl {
namespace {

// ERROR_ACCESS_DENIED becomes the portable "permission denied"; every other
// code keeps the system's own text.
std::error_code win_error(DWORD e) {
  if (e == ERROR_ACCESS_DENIED) return std::make_error_code(std::errc::permission_denied);
  return {int(e), std::system_category()};
}

// Owns one file handle. A move leaves INVALID_HANDLE_VALUE behind, so the handle is closed once,
// and open_regular's early error returns close the file through the destructor.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(Handle&& o) noexcept : h(std::exchange(o.h, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&&) = delete;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

namespace {

// Opens p for reading and checks that it is a file on a disk (no pipe, no
// console or other device) and no folder.
std::expected<Handle, std::error_code> open_regular(const std::filesystem::path& p, std::uint64_t& size) {
  Handle f{CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return std::unexpected(win_error(GetLastError()));
  // Device names such as NUL open without an error, so the opened handle is asked for its type.
  if (GetFileType(f.h) != FILE_TYPE_DISK) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(f.h, &info)) return std::unexpected(win_error(GetLastError()));
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
  size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return std::expected<Handle, std::error_code>(std::move(f));
}

// Appends to out until want bytes are read or the file ends. A file shorter than want is no error,
// and after a failure out keeps what was read before it.
std::error_code read_up_to(HANDLE h, std::string& out, std::uint64_t want) {
  char block[65536];
  while (want > 0) {
    // The minimum is taken in 64 bits before the cast; casting a want of 4294967296 first would
    // give 0.
    DWORD n = DWORD(std::min<std::uint64_t>(want, sizeof block));
    DWORD got = 0;
    if (!ReadFile(h, block, n, &got, nullptr)) return win_error(GetLastError());
    if (got == 0) break;
    out.append(block, got);
    want -= got;
  }
  return {};
}

}  // namespace

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& p, std::uint64_t max_bytes) {
  std::uint64_t size = 0;
  auto f = open_regular(p, size);
  if (!f) return std::unexpected(f.error());
  const auto too_large = std::make_error_code(std::errc::file_too_large);
  // Refused before a byte is read, which also keeps the reserve below within max_bytes.
  if (size > max_bytes) return std::unexpected(too_large);
  std::string out;
  out.reserve(size_t(size));
  // One byte past the cap tells a file that grew since it was measured.
  const std::uint64_t want = max_bytes == UINT64_MAX ? max_bytes : max_bytes + 1;
  if (auto ec = read_up_to(f->h, out, want)) return std::unexpected(ec);
  // With max_bytes 10 up to 11 bytes are read, and 11 means too large. At UINT64_MAX the cap stays
  // as it is, since one more would wrap to 0 and read nothing.
  if (out.size() > max_bytes) return std::unexpected(too_large);
  return out;
}

// Unlike read_whole_file, cuts a longer file instead of refusing it. With from_end, a size of 1000
// and max_bytes 300 start the read at offset 700; a file within the cap is read from its start.
std::expected<std::string, std::error_code> read_file_part(const std::filesystem::path& p, std::uint64_t max_bytes,
                                                           bool from_end) {
  std::uint64_t size = 0;
  auto f = open_regular(p, size);
  if (!f) return std::unexpected(f.error());
  if (from_end && size > max_bytes) {
    LARGE_INTEGER at{};
    at.QuadPart = LONGLONG(size - max_bytes);
    if (!SetFilePointerEx(f->h, at, nullptr, FILE_BEGIN)) return std::unexpected(win_error(GetLastError()));
  }
  std::string out;
  if (auto ec = read_up_to(f->h, out, max_bytes)) return std::unexpected(ec);
  return out;
}

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The move is on disk when the call returns. Without MOVEFILE_COPY_ALLOWED a target on another
  // volume fails rather than being copied.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return win_error(GetLastError());
  return {};
}

std::error_code create_new_file(const std::filesystem::path& p) {
  // CREATE_NEW checks and creates in one step, so of two callers racing for the name one gets
  // file_exists.
  HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return std::make_error_code(std::errc::file_exists);
    return win_error(e);
  }
  if (!CloseHandle(h)) return win_error(GetLastError());
  return {};
}

std::expected<LockFileHold, std::error_code> hold_lock_file(const std::filesystem::path& p) {
  // Opened without sharing write or delete: every other opener is refused
  // while it is held. The system closes it when the process ends, however it
  // ends, and deletes it then.
  HANDLE h = CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // Somebody else holds the file. The separate code lets callers tell a held lock from a real
    // failure.
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION)
      return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
    return std::unexpected(win_error(e));
  }
  const std::string owner = std::to_string(current_process_id()) + "\n";
  DWORD wrote = 0;
  // OPEN_ALWAYS may find a file with older text. The position is still 0, so this empties it
  // before the new number goes in.
  SetEndOfFile(h);
  WriteFile(h, owner.data(), DWORD(owner.size()), &wrote, nullptr);  // only for people reading the folder
  return LockFileHold(p, reinterpret_cast<std::intptr_t>(h));
}

LockFileHold::~LockFileHold() {
  if (handle_ != kClosed) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::string file_error_text(const std::error_code& ec) {
  // win_error keeps the Win32 number in this category, so its text can be looked up again.
  // Permission denied lost its number there and is mapped back on the next line.
  if (ec.category() == std::system_category()) return win32_error_text(DWORD(ec.value()));
  if (ec == std::errc::permission_denied) return win32_error_text(ERROR_ACCESS_DENIED);
  return ec.message();
}

std::string error_code_text(const std::error_code& ec) { return ec.message(); }

std::expected<FileWriter, std::error_code> open_file_writer(const std::filesystem::path& p) {
  // Empties an existing file, and with a share mode of 0 refuses other openers until the writer is
  // closed.
  HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(win_error(GetLastError()));
  return FileWriter(reinterpret_cast<std::intptr_t>(h));
}

// An error from closing is dropped here; a caller that needs it calls close first.
FileWriter::~FileWriter() { (void)close(); }

std::error_code FileWriter::write(std::string_view bytes) {
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // WriteFile counts in a DWORD, so one call takes at most 1 GiB: 3 GiB go in three rounds or
    // more.
    DWORD chunk = left > 0x40000000 ? 0x40000000 : DWORD(left);
    DWORD wrote = 0;
    if (!WriteFile(h, at, chunk, &wrote, nullptr)) return win_error(GetLastError());
    at += wrote;
    left -= wrote;
  }
  return {};
}

// Must come before close, as it flushes through the open handle.
std::error_code FileWriter::sync() {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) return win_error(GetLastError());
  return {};
}

std::error_code FileWriter::close() {
  if (handle_ == kClosed) return {};
  // handle_ becomes kClosed before the close, so a second close or the destructor finds nothing to
  // do even when CloseHandle fails.
  HANDLE h = reinterpret_cast<HANDLE>(std::exchange(handle_, kClosed));
  if (!CloseHandle(h)) return win_error(GetLastError());
  return {};
}

}  // namespace tl
