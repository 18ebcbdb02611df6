/*
 * Wraps the file operations so that each first asks the injected fault, then does the real work
 * and turns a failure into a FileError. The fault sits in one unlocked static slot shared by all
 * of them. Replacing a file goes through a temporary sibling: write, sync, close, then rename, so
 * target is not touched until the new bytes are complete.
 */
#include "patcher/game_io.h"

#include <fmt/format.h>
#include <patchlib/digest.h>

#include <cerrno>

#include "platform/file_io.h"

namespace tl {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kGameFileReadMax = 256u * 1024u * 1024u;  // the game file and its backups; as the SWF inflate cap

constexpr std::string_view kPermissionText =
    "Sem permissão pra mexer na pasta do jogo. Feche o jogo (e o antivírus que estiver bloqueando) e tente de novo.";

// Static inside the function, so it is constructed on first use and starts empty, which injected
// takes as no fault.
GameFileFault& fault_slot() {
  static GameFileFault fault;
  return fault;
}

std::optional<FileError> injected(GameFileOp op, const fs::path& p) {
  auto& fault = fault_slot();
  if (!fault) return std::nullopt;
  if (auto ec = fault(op, p)) return file_error(*ec);
  return std::nullopt;
}

// sha256_file reports the system's English text only: recover the error it
// names, so the permission case is told apart and the text is the player's.
FileError hash_error(std::string text) {
  // Compares the text with the message of each errno value from 1 to 255; the first match gives
  // back a real code. On Linux "Permission denied" becomes 13, which io_error_message then
  // recognises. Text that matches none is kept under io_error.
  for (int e = 1; e < 256; ++e) {
    std::error_code ec(e, std::generic_category());
    if (text == ec.message()) return file_error(ec);
  }
  return {std::make_error_code(std::errc::io_error), std::move(text)};
}

}  // namespace

FileError file_error(std::error_code ec) { return {ec, error_code_text(ec)}; }

std::string io_error_message(const FileError& error) {
  // Comparing with std::errc tests equivalence, not the raw number, so a system-category code that
  // maps to permission_denied matches too.
  if (error.code == std::errc::permission_denied) return std::string(kPermissionText);
  return fmt::format("Erro de arquivo: {}", error.text);
}

PatchError patch_io_error(const FileError& error) { return {io_error_message(error), true}; }

void set_game_file_fault(GameFileFault fault) { fault_slot() = std::move(fault); }

FileResult<std::string> game_read(const fs::path& p) {
  if (auto e = injected(GameFileOp::Read, p)) return std::unexpected(*e);
  auto r = read_whole_file(p, kGameFileReadMax);
  if (!r) return std::unexpected(file_error(r.error()));
  return std::move(*r);
}

FileResult<std::string> game_hash(const fs::path& p) {
  if (auto e = injected(GameFileOp::Hash, p)) return std::unexpected(*e);
  auto r = sha256_file(p);
  if (!r) return std::unexpected(hash_error(r.error()));
  return std::move(*r);
}

FileResult<void> game_create_dirs(const fs::path& dir) {
  if (auto e = injected(GameFileOp::CreateDir, dir)) return std::unexpected(*e);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(file_error(ec));
  return {};
}

void game_remove(const fs::path& p) {
  // An injected fault leaves the file in place silently, just as a real failure does below.
  if (injected(GameFileOp::Remove, p)) return;
  std::error_code ec;
  fs::remove(p, ec);
}

fs::path game_temp_path(const fs::path& target) {
  // The suffix is appended to the file name and the parent kept, so the later rename stays within
  // one folder.
  fs::path name = target.filename();
  name += ".tamberlune-tmp";
  return target.parent_path() / name;
}

FileResult<void> write_game_file_atomic(const fs::path& target, std::string_view bytes) {
  fs::path tmp = game_temp_path(target);
  if (auto e = injected(GameFileOp::WriteTemp, tmp)) return std::unexpected(*e);
  {
    // This block ends the writer's life before the rename. Sync comes before close, so the data is
    // flushed before target's name points to it.
    auto out = open_file_writer(tmp);
    if (!out) return std::unexpected(file_error(out.error()));
    // Split only to give WriteTempPart a point between two writes: 5 bytes go out as 2, then 3.
    // Empty input gives two empty writes.
    const std::string_view first = bytes.substr(0, bytes.size() / 2);
    if (auto ec = out->write(first)) return std::unexpected(file_error(ec));
    if (auto e = injected(GameFileOp::WriteTempPart, tmp)) return std::unexpected(*e);
    if (auto ec = out->write(bytes.substr(first.size()))) return std::unexpected(file_error(ec));
    if (auto e = injected(GameFileOp::SyncTemp, tmp)) return std::unexpected(*e);
    if (auto ec = out->sync()) return std::unexpected(file_error(ec));
    if (auto ec = out->close()) return std::unexpected(file_error(ec));
  }
  // An injected rename fault skips rename_over but still reaches the cleanup below, like a real
  // one.
  std::optional<FileError> failed = injected(GameFileOp::Rename, target);
  if (!failed) {
    // An error of the folder's flush comes after the rename: no temporary file is left then.
    if (auto ec = rename_over(tmp, target)) failed = file_error(ec);
    else if (auto e = injected(GameFileOp::SyncFolder, target)) return std::unexpected(*e);
    else return {};
  }
  // A separate code, so a failed removal does not hide the rename's error.
  std::error_code ec;
  fs::remove(tmp, ec);
  return std::unexpected(*failed);
}

}  // namespace tl
