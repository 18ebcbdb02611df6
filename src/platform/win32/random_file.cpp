/*
 * Reads a file at explicit offsets through one Win32 handle, kept as an integer. Opening yields an
 * object that owns the handle, moving hands it on and leaves the source marked closed, and
 * destruction closes it. A failed system call comes back as error text.
 */
#include "platform/random_file.h"

#include <windows.h>

#include <utility>

#include "platform/win32/error_text.h"

namespace tl {

namespace {
HANDLE h(std::intptr_t v) { return reinterpret_cast<HANDLE>(v); }
const std::intptr_t kClosed = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}  // namespace

Result<RandomReadFile> RandomReadFile::open(const std::filesystem::path& p) {
  HANDLE f = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return fail(win32_error_text(GetLastError()));
  return RandomReadFile(reinterpret_cast<std::intptr_t>(f));
}

RandomReadFile::RandomReadFile(RandomReadFile&& o) noexcept : handle_(std::exchange(o.handle_, kClosed)) {}
RandomReadFile& RandomReadFile::operator=(RandomReadFile&& o) noexcept {
  if (this != &o) {
    if (handle_ != kClosed) CloseHandle(h(handle_));
    handle_ = std::exchange(o.handle_, kClosed);
  }
  return *this;
}
RandomReadFile::~RandomReadFile() {
  if (handle_ != kClosed) CloseHandle(h(handle_));
}

Result<std::uint64_t> RandomReadFile::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h(handle_), &size)) return fail(win32_error_text(GetLastError()));
  return std::uint64_t(size.QuadPart);
}

// Repeats ReadFile until n bytes are in, the file ends or a read fails. A count below n means the
// end was reached.
Result<std::size_t> RandomReadFile::read_at(std::uint64_t offset, void* out, std::size_t n) const {
  std::size_t got = 0;
  while (got < n) {
    std::uint64_t at = offset + got;
    OVERLAPPED ov{};
    // The offset is passed as two 32-bit halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
    ov.Offset = DWORD(at & 0xFFFFFFFFu);
    ov.OffsetHigh = DWORD(at >> 32);
    // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB; 2.5 GiB needs at least
    // three.
    DWORD chunk = n - got > 0x40000000 ? 0x40000000 : DWORD(n - got), read = 0;
    if (!ReadFile(h(handle_), static_cast<char*>(out) + got, chunk, &read, &ov)) {
      DWORD e = GetLastError();
      // With an explicit offset, a read that starts at or past the end fails with this code, which
      // counts as a normal end.
      if (e == ERROR_HANDLE_EOF) break;
      return fail(win32_error_text(e));
    }
    if (read == 0) break;
    got += read;
  }
  return got;
}

}  // namespace tl
