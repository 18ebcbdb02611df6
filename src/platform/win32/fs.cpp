/*
 * Writes, replaces, copies, links, lists and removes files and folders, walking trees by recursion
 * over FindFirstFileExW listings. Writing and copying answer with a Status whose text names the
 * action, the path and the reason; removal answers with a std::error_code and counts an entry
 * already gone as removed. Links met inside a tree are not followed: listing skips them, copying
 * refuses them and removal deletes the link itself. Calling write_and_sync on a new name and then
 * replace_file puts the bytes on disk before the old file is replaced.
 */
#include "platform/fs.h"

#include <windows.h>

#include <fmt/format.h>

#include "core/paths.h"
#include "platform/win32/error_text.h"
#include "winreg/text.h"

namespace tl {

namespace {

// The system's own description of the error, as the Linux side gives strerror's.
std::string error_text(std::string_view what, const std::filesystem::path& p, DWORD code) {
  return fmt::format("não foi possível {} {}: {}", what, path_text(p), win32_error_text(code));
}

}  // namespace

// Success means the bytes were flushed to disk. An existing file is emptied first, and a failed
// write leaves the file there, empty or partly written.
Status write_and_sync(const std::filesystem::path& p, std::string_view bytes) {
  HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return fail(error_text("criar", p, GetLastError()));
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // A DWORD holds the count, so data above 0x40000000 bytes (1 GiB) goes in pieces.
    DWORD chunk = left > 0x40000000 ? 0x40000000 : DWORD(left);
    DWORD wrote = 0;
    if (!WriteFile(h, at, chunk, &wrote, nullptr)) {
      // Read before CloseHandle, which may change the last error.
      DWORD e = GetLastError();
      CloseHandle(h);
      return fail(error_text("gravar", p, e));
    }
    at += wrote;
    left -= wrote;
  }
  BOOL ok = FlushFileBuffers(h);
  DWORD e = GetLastError();
  CloseHandle(h);
  if (!ok) return fail(error_text("gravar", p, e));
  return {};
}

Status sync_file(const std::filesystem::path& p) {
  // FlushFileBuffers needs write access, so the file is opened for writing although nothing is
  // written. A read-only file therefore fails here.
  HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return fail(error_text("abrir", p, GetLastError()));
  BOOL ok = FlushFileBuffers(h);
  DWORD e = GetLastError();
  CloseHandle(h);
  if (!ok) return fail(error_text("gravar", p, e));
  return {};
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_COPY_ALLOWED both paths must be on one volume; a temporary file belongs
  // beside its target.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(error_text("substituir", to, GetLastError()));
  return {};
}

namespace {

// Compares volume serial number and file index, so two hard links to one file, or two spellings of
// its path, match. A path that cannot be opened gives false.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto info = [](const std::filesystem::path& p, BY_HANDLE_FILE_INFORMATION& out) {
    // Asks for no access, which is enough for the metadata; FILE_FLAG_BACKUP_SEMANTICS lets
    // folders open too.
    HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BOOL ok = GetFileInformationByHandle(h, &out);
    CloseHandle(h);
    return ok != FALSE;
  };
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  return info(a, ia) && info(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

// Symbolic links and junctions: reparse points whose tag marks a name surrogate.
bool is_link(const WIN32_FIND_DATAW& fd) {
  return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(fd.dwReserved0);
}

// True for "." and ".." but not for ".git". Recursing into either would walk the same folder again
// or climb out of the tree.
bool is_dot(const wchar_t* name) { return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)); }

// On success fd already holds the first entry, which is why the callers loop with do-while. They
// own the handle and end it with FindClose.
HANDLE find_first(const std::filesystem::path& folder, WIN32_FIND_DATAW& fd) {
  std::wstring pattern = (folder / L"*").wstring();
  return FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                          FIND_FIRST_EX_LARGE_FETCH);
}

}  // namespace

Status copy_file_keep_mtime(const std::filesystem::path& from, const std::filesystem::path& to) {
  // CopyFileW keeps the last-write time itself.
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return fail(error_text("copiar", from, GetLastError()));
  return {};
}

// The link fails when to already exists, when the two are on different volumes, or when the file
// system has no hard links. The copy then takes over and overwrites a different file at to.
Status hard_link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return {};
  // When to is already a link to from the work is done; CopyFileW would fail on copying a file
  // onto itself.
  if (same_file(from, to)) return {};
  return copy_file_keep_mtime(from, to);
}

std::optional<std::filesystem::path> final_path(const std::filesystem::path& p) {
  // No access rights asked: a folder another program holds open still opens.
  HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // On success n leaves out the terminator; with too small a buffer it is the size needed with it.
  // A result of 300 units gives 301 first, and after the resize 300, which is below buf.size().
  if (n >= buf.size()) {
    buf.resize(n);
    n = GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) return std::nullopt;
  buf.resize(n);
  return std::filesystem::path(std::move(buf));
}

// Appends files at any depth; folders themselves are not added. A folder that cannot be listed
// adds nothing and is not reported.
void list_files_recursive(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out) {
  WIN32_FIND_DATAW fd{};
  HANDLE h = find_first(folder, fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    // In a do-while, continue goes to the FindNextFileW test, so the listing still moves on.
    if (is_dot(fd.cFileName) || is_link(fd)) continue;
    std::filesystem::path p = folder / fd.cFileName;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) list_files_recursive(p, out);
    else out.push_back(std::move(p));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

// Merges into to when it exists, overwriting files of the same name. Stops at the first failure
// and leaves what was copied until then.
Status copy_dir_recursive(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::create_directories(to, ec);
  if (ec) return fail(fmt::format("não foi possível criar {}: {}", path_text(to), ec.message()));
  WIN32_FIND_DATAW fd{};
  HANDLE h = find_first(from, fd);
  if (h == INVALID_HANDLE_VALUE) return fail(error_text("ler a pasta", from, GetLastError()));
  Status result;
  do {
    if (is_dot(fd.cFileName)) continue;
    std::filesystem::path source = from / fd.cFileName;
    std::filesystem::path target = to / fd.cFileName;
    if (is_link(fd)) result = fail(fmt::format(fmt::runtime(kUnsupportedFileType), path_text(source)));
    else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) result = copy_dir_recursive(source, target);
    else result = copy_file_keep_mtime(source, target);
    if (!result) break;
  } while (FindNextFileW(h, &fd));
  // Taken before FindClose can change it. It counts only when the loop ended by itself: after a
  // break, result already holds the failure.
  DWORD end = GetLastError();
  FindClose(h);
  if (result && end != ERROR_NO_MORE_FILES) return fail(error_text("ler a pasta", from, end));
  return result;
}

namespace {

std::error_code win_code(DWORD e) { return {int(e), std::system_category()}; }
bool is_gone(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

// A file, or a link of any kind (a reparse point, whatever its tag: Wine
// lists a link with a tag of 0), removed as itself.
std::error_code remove_entry(const std::filesystem::path& p, DWORD attrs) {
  // A link to a folder carries the directory attribute as well, and RemoveDirectoryW then removes
  // the link without touching what it points to.
  BOOL ok = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(p.c_str()) : DeleteFileW(p.c_str());
  if (!ok && !is_gone(GetLastError())) return win_code(GetLastError());
  return {};
}

std::error_code remove_folder(const std::filesystem::path& folder, DWORD attrs) {
  // Held open without delete sharing while its entries go, so nobody can
  // rename it away and put a link in its place; opened as itself, so a link
  // swapped in before this open is seen and only removed.
  HANDLE held = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return is_gone(e) ? std::error_code() : win_code(e);
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (GetFileInformationByHandleEx(held, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(held);
    return remove_entry(folder, attrs);
  }
  std::error_code result;
  WIN32_FIND_DATAW fd{};
  HANDLE h = find_first(folder, fd);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // A listing with no entries at all, not even the dots, reports this code and leaves nothing to
    // remove.
    if (e != ERROR_FILE_NOT_FOUND) result = win_code(e);
  } else {
    do {
      if (is_dot(fd.cFileName)) continue;
      std::filesystem::path entry = folder / fd.cFileName;
      bool plain_folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                          !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
      // Each level of the recursion keeps its own folder held until its entries are gone, so
      // handles stay open down the current path.
      result = plain_folder ? remove_folder(entry, fd.dwFileAttributes) : remove_entry(entry, fd.dwFileAttributes);
      if (result) break;
    } while (FindNextFileW(h, &fd));
    if (!result && GetLastError() != ERROR_NO_MORE_FILES) result = win_code(GetLastError());
    FindClose(h);
  }
  // The folder cannot be removed while held refuses delete sharing, so it is closed first.
  CloseHandle(held);
  if (result) return result;
  if (!RemoveDirectoryW(folder.c_str()) && !is_gone(GetLastError())) return win_code(GetLastError());
  return {};
}

}  // namespace

bool is_local_absolute_path(const std::filesystem::path& p) {
  const std::wstring& text = p.native();
  if (!is_drive_absolute_path(path_text(p))) return false;
  // GetDriveTypeW wants the root with its backslash. The check above makes text[0] the drive
  // letter, and a network share mapped to a letter is told apart only by this call.
  const wchar_t root[] = {text[0], L':', L'\\', 0};
  return GetDriveTypeW(root) != DRIVE_REMOTE;
}

std::error_code remove_tree(const std::filesystem::path& path) {
  // A trailing separator leaves no filename: "C:\a\b\" becomes "C:\a\b", which the lookup below
  // can find as an entry.
  const std::filesystem::path p = path.has_filename() ? path : path.parent_path();
  // The entry as its folder lists it: the one view in which Wine too marks a link.
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileExW(p.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return is_gone(e) ? std::error_code() : win_code(e);
  }
  FindClose(h);
  if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return remove_folder(p, fd.dwFileAttributes);
  return remove_entry(p, fd.dwFileAttributes);
}

}  // namespace tl
