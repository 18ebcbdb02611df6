/*
 * Writes, replaces, copies, links, lists and deletes files and folder trees. Functions that return
 * Status put the path and the system's reason into a Portuguese sentence, while remove_tree gives
 * the bare error code and the listing reports nothing. Trees are walked by recursion on each
 * entry's own type, so links inside them are not followed: copying refuses a link, listing skips
 * it and deletion removes the link itself.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "core/paths.h"
#include "platform/file_io.h"
#include "platform/posix/error_text.h"

namespace tl {

// O_TRUNC empties an existing file at once, so a failure further on leaves it empty or short.
// Success means fsync has returned, not just that the bytes were handed over.
Status write_and_sync(const std::filesystem::path& p, std::string_view bytes) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(fmt::format("não foi possível criar {}: {}", path_text(p), errno_text(errno)));
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, at, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the write's own error is kept first.
      int e = errno;
      ::close(fd);
      return fail(fmt::format("não foi possível gravar {}: {}", path_text(p), errno_text(e)));
    }
    at += n;
    left -= size_t(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0)
    return fail(fmt::format("não foi possível gravar {}: {}", path_text(p), errno_text(errno)));
  return {};
}

Status sync_file(const std::filesystem::path& p) {
  // Neither O_CREAT nor O_TRUNC: a missing file is an error and the contents stay as they are.
  int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail(fmt::format("não foi possível abrir {}: {}", path_text(p), errno_text(errno)));
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return fail(fmt::format("não foi possível gravar {}: {}", path_text(p), errno_text(e)));
  }
  ::close(fd);
  return {};
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (auto ec = rename_over(from, to))
    return fail(fmt::format("não foi possível substituir {}: {}", path_text(to), file_error_text(ec)));
  return {};
}

namespace {

std::string error_text(std::string_view what, const std::filesystem::path& p, const std::error_code& ec) {
  return fmt::format("não foi possível {} {}: {}", what, path_text(p), file_error_text(ec));
}

}  // namespace

Status copy_file_keep_mtime(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return fail(error_text("copiar", from, ec));
  auto when = std::filesystem::last_write_time(from, ec);
  // The time is set after the bytes, since writing them would change it again. Failing to read or
  // set it fails the whole call, although the copy is already in place.
  if (!ec) std::filesystem::last_write_time(to, when, ec);
  if (ec) return fail(error_text("copiar", from, ec));
  return {};
}

Status hard_link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::create_hard_link(from, to, ec);
  if (!ec) return {};
  // Linking also fails when the target exists. If both names already lead to one file the work is
  // done, and copying a file onto itself would be an error. Any other case, such as a target on
  // another disk, falls through to the copy.
  if (std::filesystem::equivalent(from, to, ec) && !ec) return {};
  return copy_file_keep_mtime(from, to);
}

std::optional<std::filesystem::path> final_path(const std::filesystem::path& p) {
  std::error_code ec;
  auto real = std::filesystem::canonical(p, ec);
  if (ec) return std::nullopt;
  return real;
}

// Appends to out without clearing it. Folders are entered but not listed themselves, and one that
// cannot be read just ends its own part, so the list may be incomplete with no sign of it.
void list_files_recursive(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    auto st = it->symlink_status(entry_ec);
    if (entry_ec || std::filesystem::is_symlink(st)) continue;
    if (std::filesystem::is_directory(st)) list_files_recursive(it->path(), out);
    else out.push_back(it->path());
  }
}

// Merges into an existing target: files of the same name are overwritten, others stay. The first
// failure stops the copy and leaves what was already copied.
Status copy_dir_recursive(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::create_directories(to, ec);
  if (ec) return fail(error_text("criar", to, ec));
  std::filesystem::directory_iterator it(from, ec), end;
  if (ec) return fail(error_text("ler a pasta", from, ec));
  for (; it != end; it.increment(ec)) {
    if (ec) return fail(error_text("ler a pasta", from, ec));
    auto st = it->symlink_status(ec);
    if (ec) return fail(error_text("ler", it->path(), ec));
    std::filesystem::path target = to / it->path().filename();
    if (std::filesystem::is_directory(st)) {
      if (auto r = copy_dir_recursive(it->path(), target); !r) return r;
    } else if (std::filesystem::is_regular_file(st)) {
      if (auto r = copy_file_keep_mtime(it->path(), target); !r) return r;
    } else {
      // Links, and on Linux also fifos, sockets and devices.
      return fail(fmt::format(fmt::runtime(kUnsupportedFileType), path_text(it->path())));
    }
  }
  // A failed increment turns the iterator into the end one, so the loop stops and the error has to
  // be picked up here.
  if (ec) return fail(error_text("ler a pasta", from, ec));
  return {};
}

namespace {

std::error_code errno_code() { return {errno, std::generic_category()}; }

// Empties the folder open as fd; every entry is taken relative to it, so a
// folder swapped for a link meanwhile is never followed.
std::error_code empty_folder(int fd) {
  // Takes over fd on every path: the stream owns it from here until closedir, and a failed
  // fdopendir closes it below. The caller must not close it again.
  DIR* d = ::fdopendir(fd);
  if (!d) {
    std::error_code ec = errno_code();
    ::close(fd);
    return ec;
  }
  std::error_code result;
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end, so
    // only a zero set beforehand tells them apart.
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      if (errno) result = errno_code();
      break;
    }
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    struct stat st{};
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone since readdir named it, which is the result wanted anyway.
      if (errno == ENOENT) continue;
      result = errno_code();
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        result = errno_code();
        break;
      }
      // AT_REMOVEDIR takes only an empty folder, so the contents go first. For a/b/c, emptying a
      // enters b, empties and removes c, then removes b; a itself is left to remove_tree.
      if ((result = empty_folder(sub))) break;
      if (::unlinkat(fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        result = errno_code();
        break;
      }
    } else if (::unlinkat(fd, name, 0) != 0 && errno != ENOENT) {  // a link goes itself
      result = errno_code();
      break;
    }
  }
  ::closedir(d);  // closes fd
  return result;
}

}  // namespace

bool is_local_absolute_path(const std::filesystem::path& p) { return p.is_absolute(); }

// A path that does not exist counts as success. An error partway leaves the tree partly deleted,
// and calling again carries on with what remains.
std::error_code remove_tree(const std::filesystem::path& path) {
  // "folder/" would name what a link there points to.
  const std::filesystem::path p = path.has_filename() ? path : path.parent_path();
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? std::error_code() : errno_code();
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) return errno_code();
    return {};
  }
  int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? std::error_code() : errno_code();
  if (auto ec = empty_folder(fd)) return ec;
  if (::rmdir(p.c_str()) != 0 && errno != ENOENT) return errno_code();
  return {};
}

}  // namespace tl
