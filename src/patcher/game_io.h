#pragma once
// Every file operation on the game file, its backup and state.conf goes
// through here: one place that turns system errors into a FileError, and one
// seam where tests inject a failure at any single operation.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tl {

// A failed file operation: the kind (compare with std::errc) and the system's text.
struct FileError {
  std::error_code code;
  std::string text;
};

template <class T>
using FileResult = std::expected<T, FileError>;

FileError file_error(std::error_code ec);

// The user's text for a file error: the permission text, else "Erro de arquivo: {}".
std::string io_error_message(const FileError& error);

// The classic launch's failure for a file error: that text, reportable.
struct PatchError {
  std::string message;
  bool reportable = true;
};
PatchError patch_io_error(const FileError& error);

// The operations the seam can fail, in the words of the tests. Writing the
// temporary file has three points: before anything is written (WriteTemp),
// after the first half of the bytes (WriteTempPart, a full disk) and at the
// flush to disk (SyncTemp); the last two leave a temporary file behind.
// SyncFolder follows a rename that already happened.
enum class GameFileOp { CreateDir, Read, Hash, WriteTemp, WriteTempPart, SyncTemp, Rename, SyncFolder, Remove };

// Called before each operation; an error code makes that operation fail
// without touching the disk further. Tests only; set it while no job runs.
using GameFileFault = std::function<std::optional<std::error_code>(GameFileOp, const std::filesystem::path&)>;
void set_game_file_fault(GameFileFault fault);

FileResult<std::string> game_read(const std::filesystem::path& p);         // whole file
FileResult<std::string> game_hash(const std::filesystem::path& p);         // sha256_file, 64 hex
FileResult<void> game_create_dirs(const std::filesystem::path& dir);       // with parents
void game_remove(const std::filesystem::path& p);                          // failure ignored

// The temporary sibling of a game file: "{name}.tamberlune-tmp".
std::filesystem::path game_temp_path(const std::filesystem::path& target);

// Writes bytes to the temporary sibling, flushes it to disk and renames it
// over target. A failed write leaves the temporary file; a failed rename
// removes it; target is then unchanged. A failed flush of the folder after
// the rename is reported too, with target already holding the new bytes.
FileResult<void> write_game_file_atomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tl
