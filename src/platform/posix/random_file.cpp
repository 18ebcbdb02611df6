/*
 * Reads a file at explicit offsets through one owned descriptor. Each pread carries its own
 * offset, so reads neither use nor move a file position. A move leaves kClosed in the source,
 * which keeps the descriptor from being closed twice.
 */
#include "platform/random_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/error_text.h"

namespace tl {

namespace {
constexpr std::intptr_t kClosed = -1;
std::string last_errno_text() { return errno_text(errno != 0 ? errno : EIO); }
}  // namespace

Result<RandomReadFile> RandomReadFile::open(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(last_errno_text());
  struct stat st {};
  // Opening a directory read-only succeeds on Linux, so without this check the error would surface
  // only at the first read.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(errno_text(EISDIR));
  }
  return RandomReadFile(fd);
}

RandomReadFile::RandomReadFile(RandomReadFile&& o) noexcept : handle_(std::exchange(o.handle_, kClosed)) {}
RandomReadFile& RandomReadFile::operator=(RandomReadFile&& o) noexcept {
  if (this != &o) {
    if (handle_ != kClosed) ::close(int(handle_));
    handle_ = std::exchange(o.handle_, kClosed);
  }
  return *this;
}
RandomReadFile::~RandomReadFile() {
  if (handle_ != kClosed) ::close(int(handle_));
}

Result<std::uint64_t> RandomReadFile::size() const {
  struct stat st {};
  if (::fstat(int(handle_), &st) != 0) return fail(last_errno_text());
  return std::uint64_t(st.st_size);
}

Result<std::size_t> RandomReadFile::read_at(std::uint64_t offset, void* out, std::size_t n) const {
  std::size_t got = 0;
  while (got < n) {
    // Tested before the cast, as a larger sum does not fit a signed 64-bit off_t. An offset that
    // starts out there yields 0 bytes, not an error.
    if (offset + got > std::uint64_t(INT64_MAX)) break;  // beyond any file
    ssize_t r = ::pread(int(handle_), static_cast<char*>(out) + got, n - got, off_t(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(last_errno_text());
    }
    // End of file: a count below n is still success.
    if (r == 0) break;
    got += std::size_t(r);
  }
  return got;
}

}  // namespace tl
