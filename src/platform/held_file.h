#pragma once
// A file held open from its check to its use, so that the file checked is
// the file started or loaded. Windows: opened sharing reading alone, so
// nobody may write, rename or delete it while it is held (the system's own
// opens to run or load it share that way too). Linux: the descriptor keeps
// the checked file; is_at() tells whether a name still leads to it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "core/result.h"

namespace tl {

class HeldFile {
public:
  // Opens p for reading (and, with renamable, for renaming it through the
  // handle). Error: the system's text. Any thread.
  static Result<HeldFile> open(const std::filesystem::path& p, bool renamable = false);
  ~HeldFile();
  HeldFile(HeldFile&& o) noexcept : path_(std::move(o.path_)), handle_(std::exchange(o.handle_, kClosed)) {}
  HeldFile& operator=(HeldFile&&) = delete;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // SHA-256 of the held bytes (64 lower-case hex digits), read through the
  // handle from the start. Error: the system's text.
  Result<std::string> sha256_hex();
  // Moves the held file over `to`, replacing a file there (through the handle
  // on Windows). Error: the system's text, or the file is no longer at `to`.
  Status rename_to(const std::filesystem::path& to);
  // p names this very file (same volume and file id / device and inode).
  bool is_at(const std::filesystem::path& p) const;
  const std::filesystem::path& path() const { return path_; }
  std::intptr_t native_handle() const { return handle_; }

private:
  static constexpr std::intptr_t kClosed = -1;
  HeldFile(std::filesystem::path p, std::intptr_t h) : path_(std::move(p)), handle_(h) {}
  std::filesystem::path path_;
  std::intptr_t handle_ = kClosed;  // the descriptor (Linux) or HANDLE (Windows)
};

// Windows: the held program carries a valid Authenticode signature that chains
// to a trusted root (WinVerifyTrust on the held handle, without any user
// interface). Error: the system's verdict as text. Linux: always succeeds
// (there is no such signature there, and nothing of the kind is run).
Status check_program_signature(const HeldFile& file);

inline constexpr const char* kHeldFileMoved = "o arquivo verificado não está mais em {}";

}  // namespace tl
