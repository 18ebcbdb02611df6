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
#include <utility>

namespace tl {

// The whole file when p is a regular file of at most max_bytes. A longer
// file fails with std::errc::file_too_large, a folder with is_a_directory and
// anything else that is no regular file (a pipe, a device such as /dev/zero)
// with std::errc::invalid_argument, without waiting on it: files in our
// folders may be put there by anyone. Any thread.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& p,
                                                            std::uint64_t max_bytes);

// At most the first (from_end false) or the last max_bytes of a regular file,
// refused like read_whole_file refuses what is not one. Any thread.
std::expected<std::string, std::error_code> read_file_part(const std::filesystem::path& p, std::uint64_t max_bytes,
                                                           bool from_end);

// Renames from over to, replacing an existing file, and makes the new name
// durable (the folder flushed on Linux, a write-through move on Windows). An
// error of that flush comes after the rename: `to` already holds the file.
std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates an empty file at p, failing with std::errc::file_exists when
// anything is already there; the file is closed at once. Any thread.
std::error_code create_new_file(const std::filesystem::path& p);

// An exclusive hold on a lock file, which names its owner (the process id,
// one decimal line). The system lets go of it when the process ends, however
// it ends, so a lock whose owner is gone is free at once. Dropping the hold
// removes the file. One thread.
class LockFileHold {
public:
  LockFileHold(LockFileHold&& other) noexcept
      : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, kClosed)) {}
  LockFileHold& operator=(LockFileHold&&) = delete;
  ~LockFileHold();

  const std::filesystem::path& path() const { return path_; }

private:
  static constexpr std::intptr_t kClosed = -1;
  LockFileHold(std::filesystem::path p, std::intptr_t handle) : path_(std::move(p)), handle_(handle) {}
  friend std::expected<LockFileHold, std::error_code> hold_lock_file(const std::filesystem::path& p);
  std::filesystem::path path_;
  std::intptr_t handle_;  // the descriptor (Linux) or HANDLE (Windows)
};

// Creates or opens p and holds it; std::errc::device_or_resource_busy while
// another holder, in this process or another, has it. Any thread.
std::expected<LockFileHold, std::error_code> hold_lock_file(const std::filesystem::path& p);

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
