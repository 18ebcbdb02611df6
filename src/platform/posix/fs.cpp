#include "platform/fs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "core/paths.h"

namespace tl {

Status write_and_sync(const std::filesystem::path& p, std::string_view bytes) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(fmt::format("não foi possível criar {}: {}", path_text(p), std::strerror(errno)));
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, at, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail(fmt::format("não foi possível gravar {}: {}", path_text(p), std::strerror(e)));
    }
    at += n;
    left -= size_t(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0)
    return fail(fmt::format("não foi possível gravar {}: {}", path_text(p), std::strerror(errno)));
  return {};
}

Status sync_file(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail(fmt::format("não foi possível abrir {}: {}", path_text(p), std::strerror(errno)));
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return fail(fmt::format("não foi possível gravar {}: {}", path_text(p), std::strerror(e)));
  }
  ::close(fd);
  return {};
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0)
    return fail(fmt::format("não foi possível substituir {}: {}", path_text(to), std::strerror(errno)));
  return {};
}

}  // namespace tl
