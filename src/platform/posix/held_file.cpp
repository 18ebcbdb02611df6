/*
 * Keeps a file open so that it can be hashed and renamed as that same file, even if its path comes
 * to lead elsewhere. The descriptor fixes which file is meant, and is_at compares it with whatever
 * a path names now.
 */
#include "platform/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/paths.h"
#include "patchlib/digest.h"

namespace tl {

Result<HeldFile> HeldFile::open(const std::filesystem::path& p, bool) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::string(std::strerror(errno)));
  return HeldFile(p, fd);
}

HeldFile::~HeldFile() {
  if (handle_ != kClosed) ::close(int(handle_));
}

Result<std::string> HeldFile::sha256_hex() {
  Sha256 digest;
  char block[65536];
  for (off_t at = 0;;) {
    // pread takes its own offset and leaves the descriptor's position alone, so the hash can be
    // taken repeatedly, each time from the first byte.
    ssize_t n = ::pread(int(handle_), block, sizeof block, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string(std::strerror(errno)));
    }
    if (n == 0) break;
    digest.update({block, std::size_t(n)});
    at += n;
  }
  return digest.hex();
}

Status HeldFile::rename_to(const std::filesystem::path& to) {
  // rename works on the name, not the descriptor. This check refuses a path that already leads to
  // another file; the one after the rename reports a swap made in between, when path_ is already
  // the new name.
  if (!is_at(path_)) return fail(fmt::format(fmt::runtime(kHeldFileMoved), path_text(path_)));
  if (::rename(path_.c_str(), to.c_str()) != 0) return fail(std::string(std::strerror(errno)));
  path_ = to;
  if (!is_at(to)) return fail(fmt::format(fmt::runtime(kHeldFileMoved), path_text(to)));
  return {};
}

bool HeldFile::is_at(const std::filesystem::path& p) const {
  struct stat held{}, named{};
  return ::fstat(int(handle_), &held) == 0 && ::stat(p.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

Status check_program_signature(const HeldFile&) { return {}; }

}  // namespace tl
