#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/posix/error_text.h"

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

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  }
  if (st.st_size > 0) out.reserve(size_t(st.st_size));
  char block[65536];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto ec = last_error();
      ::close(fd);
      return std::unexpected(ec);
    }
    if (n == 0) break;
    out.append(block, size_t(n));
  }
  ::close(fd);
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
