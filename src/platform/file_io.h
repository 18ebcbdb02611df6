#pragma once
// File operations that report the system's error code, for callers that tell
// the kind of failure apart (a game folder the user may not write to).
// "Permission denied" always compares equal to std::errc::permission_denied.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tl {

// The whole file. Any thread.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& p);

// Creates or truncates p, writes all bytes, flushes them to the disk, closes.
std::error_code write_file_synced(const std::filesystem::path& p, std::string_view bytes);

// Renames from over to, replacing an existing file.
std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates an empty file at p, failing with std::errc::file_exists when
// anything is already there; the file is closed at once. Any thread.
std::error_code create_new_file(const std::filesystem::path& p);

}  // namespace tl
