#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/posix/error_text.h"
#include "platform/system.h"

namespace tl {
namespace {

std::error_code last_error() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

// A rename is on the disk only once its folder is: without this a power cut
// can bring back the old name, or neither.
std::error_code sync_folder_of(const std::filesystem::path& p) {
  std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::error_code ec;
  if (::fsync(fd) != 0) ec = last_error();
  ::close(fd);
  return ec;
}

}  // namespace

namespace {

struct Fd {
  int fd;
  explicit Fd(int d) : fd(d) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens p for reading without waiting on it (a FIFO would block the open
// until a writer came) and checks that it is a regular file.
std::expected<Fd, std::error_code> open_regular(const std::filesystem::path& p, struct stat& st) {
  Fd f{::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (f.fd < 0) return std::unexpected(last_error());
  if (::fstat(f.fd, &st) != 0) return std::unexpected(last_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  return std::expected<Fd, std::error_code>(std::move(f));
}

// Appends up to want bytes from the descriptor's position; stops at the end.
std::error_code read_up_to(int fd, std::string& out, std::uint64_t want) {
  char block[65536];
  while (want > 0) {
    size_t n = size_t(std::min<std::uint64_t>(want, sizeof block));
    ssize_t got = ::read(fd, block, n);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (got == 0) break;
    out.append(block, size_t(got));
    want -= std::uint64_t(got);
  }
  return {};
}

}  // namespace

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& p, std::uint64_t max_bytes) {
  struct stat st {};
  auto f = open_regular(p, st);
  if (!f) return std::unexpected(f.error());
  const auto too_large = std::make_error_code(std::errc::file_too_large);
  if (st.st_size > 0 && std::uint64_t(st.st_size) > max_bytes) return std::unexpected(too_large);
  std::string out;
  if (st.st_size > 0) out.reserve(size_t(st.st_size));
  // One byte past the cap tells a file that grew since fstat.
  const std::uint64_t want = max_bytes == UINT64_MAX ? max_bytes : max_bytes + 1;
  if (auto ec = read_up_to(f->fd, out, want)) return std::unexpected(ec);
  if (out.size() > max_bytes) return std::unexpected(too_large);
  return out;
}

std::expected<std::string, std::error_code> read_file_part(const std::filesystem::path& p, std::uint64_t max_bytes,
                                                           bool from_end) {
  struct stat st {};
  auto f = open_regular(p, st);
  if (!f) return std::unexpected(f.error());
  if (from_end) {
    const std::uint64_t size = st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
    if (size > max_bytes && ::lseek(f->fd, off_t(size - max_bytes), SEEK_SET) < 0) return std::unexpected(last_error());
  }
  std::string out;
  if (auto ec = read_up_to(f->fd, out, max_bytes)) return std::unexpected(ec);
  return out;
}

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return sync_folder_of(to);
}

std::error_code create_new_file(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return last_error();
  if (::close(fd) != 0) return last_error();
  return {};
}

std::expected<LockFileHold, std::error_code> hold_lock_file(const std::filesystem::path& p) {
  // A holder that lets go removes the file: the hold taken on a name that no
  // longer leads to that file is no hold, so take it again on the new one.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(last_error());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK) return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
      return std::unexpected(std::error_code(e, std::generic_category()));
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::stat(p.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
      ::close(fd);
      continue;
    }
    const std::string owner = std::to_string(current_process_id()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::write(fd, owner.data(), owner.size()) != ssize_t(owner.size())) {
      // The hold stands without the name; it is only for people reading the folder.
    }
    return LockFileHold(p, fd);
  }
  return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
}

LockFileHold::~LockFileHold() {
  if (handle_ == kClosed) return;
  // Removed while still held, so that nobody takes a hold on a file about to go.
  ::unlink(path_.c_str());
  ::close(int(handle_));
}

std::string file_error_text(const std::error_code& ec) {
  // Errors of the system and of std::filesystem carry errno values here.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) return errno_text(ec.value());
  return ec.message();
}

std::string error_code_text(const std::error_code& ec) { return file_error_text(ec); }

std::expected<FileWriter, std::error_code> open_file_writer(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_error());
  return FileWriter(fd);
}

FileWriter::~FileWriter() { (void)close(); }

std::error_code FileWriter::write(std::string_view bytes) {
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(int(handle_), at, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    at += n;
    left -= size_t(n);
  }
  return {};
}

std::error_code FileWriter::sync() {
  if (::fsync(int(handle_)) != 0) return last_error();
  return {};
}

std::error_code FileWriter::close() {
  if (handle_ == kClosed) return {};
  int fd = int(std::exchange(handle_, kClosed));
  if (::close(fd) != 0) return last_error();
  return {};
}

}  // namespace tl
