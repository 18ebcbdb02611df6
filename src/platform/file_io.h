#pragma once
// File operations that report the system's error code, for callers that tell
// the kind of failure apart (a game folder the user may not write to).
// "Permission denied" always compares equal to std::errc::permission_denied.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tl {

// The whole file. Any thread.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& p);

// Renames from over to, replacing an existing file, and makes the new name
// durable (the folder flushed on Linux, a write-through move on Windows). An
// error of that flush comes after the rename: `to` already holds the file.
std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates an empty file at p, failing with std::errc::file_exists when
// anything is already there; the file is closed at once. Any thread.
std::error_code create_new_file(const std::filesystem::path& p);

// The system's description of a file error: strerror's text on Linux, the
// system's message with its code on Windows.
std::string file_error_text(const std::error_code& ec);

// An error of std::filesystem or the system for a player's message: the
// player's words on Linux (as file_error_text), the library's own text on
// Windows, which comes in the user's language.
std::string error_code_text(const std::error_code& ec);

// A file written piece by piece (a download's ".part" file). Every call gives
// the system's error; the destructor closes a file still open. One thread.
class FileWriter {
public:
  FileWriter(FileWriter&& other) noexcept : handle_(other.handle_) { other.handle_ = kClosed; }
  FileWriter& operator=(FileWriter&&) = delete;
  ~FileWriter();

  std::error_code write(std::string_view bytes);
  std::error_code sync();  // flushes what was written to the disk
  std::error_code close();

private:
  static constexpr std::intptr_t kClosed = -1;
  explicit FileWriter(std::intptr_t handle) : handle_(handle) {}
  friend std::expected<FileWriter, std::error_code> open_file_writer(const std::filesystem::path& p);
  std::intptr_t handle_;  // the descriptor (Linux) or HANDLE (Windows)
};

// Creates or truncates p for a FileWriter.
std::expected<FileWriter, std::error_code> open_file_writer(const std::filesystem::path& p);


}  // namespace tl
