#pragma once
// The few file operations whose semantics differ between the systems.
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace tl {

// Creates or truncates p, writes bytes and flushes them to the disk.
Status write_and_sync(const std::filesystem::path& p, std::string_view bytes);

// Flushes a file written by other means (a stream) to the disk.
Status sync_file(const std::filesystem::path& p);

// Renames from over to, replacing an existing file (MoveFileEx on Windows).
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tl
