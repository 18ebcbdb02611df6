#pragma once
// The few file operations whose semantics differ between the systems.
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/result.h"

namespace tl {

// Creates or truncates p, writes bytes and flushes them to the disk.
Status write_and_sync(const std::filesystem::path& p, std::string_view bytes);

// Flushes a file written by other means (a stream) to the disk.
Status sync_file(const std::filesystem::path& p);

// Renames from over to, replacing an existing file, durably (rename_over).
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a file over `to` (replacing it), keeping its last-write time.
Status copy_file_keep_mtime(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes `to` a hard link to `from`; where the system refuses one (another
// volume, a file system without links, an existing `to`), a copy as above.
// A `to` that already is the same file succeeds untouched.
Status hard_link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to);

// The path of an existing file or folder as the file system stores it: links
// resolved and, on Windows, the letter case on disk (the final path of an
// opened handle, with its \\?\ prefix). nullopt when it cannot be opened.
std::optional<std::filesystem::path> final_path(const std::filesystem::path& p);

// Appends the files under folder to out, depth first in the system's listing
// order (a subfolder's files before the folder's later entries). Links
// (symbolic links, junctions) are neither followed nor listed; an unreadable
// folder or entry adds nothing. Any thread; may take long.
void list_files_recursive(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);

// A path taken from another program's files or the registry is used only
// when this holds: absolute and on this machine. Windows: a drive path
// ("X:\...") whose drive is not a network drive (no share touched at every
// start, nothing searched from the current folder); Linux: an absolute path.
bool is_local_absolute_path(const std::filesystem::path& p);

// Removes p and, when it is a folder, everything under it. A link (symbolic
// link, junction) is removed itself and never entered, wherever it is: what
// it points to stays untouched. A missing p is no error; the first failure
// ends the removal with the system's error. Every removal of a tree goes
// through it (std::filesystem::remove_all enters junctions on Windows). Any
// thread.
std::error_code remove_tree(const std::filesystem::path& p);

inline constexpr std::string_view kUnsupportedFileType = "tipo de arquivo não suportado: {}";

// Copies the tree under from into to (made with its parents), replacing files.
// The first error ends the copy and the entries copied before it stay; a link
// anywhere is the error kUnsupportedFileType with its full path. Any thread.
Status copy_dir_recursive(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tl
