#pragma once
// The one download helper: streams a GET (through get_with_http_fallback) into
// a ".part" file, caps the size and hashes while the bytes arrive, and renames
// the ".part" over the target only when the SHA-256 matches the required
// digest. Every download of the launcher goes through it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/result.h"
#include "platform/file_io.h"

namespace tl {

// The file operations of a download that a test's fault seam can fail:
// writing a block of the ".part" file (the first half of the block is written,
// then the write fails, as on a full disk), its flush to disk, and its rename
// over the target.
enum class DownloadFileOp { WritePart, SyncPart, RenamePart };
using DownloadFault = std::function<std::optional<std::error_code>(DownloadFileOp, const std::filesystem::path&)>;

struct DownloadRequest {
  std::string url;  // routed like every request to the maker's server
  std::filesystem::path target;
  std::string sha256;  // required: the 64 lower-case hex digits the file must have
  // The one exception to the rule above: an engine package from the user's own
  // engine_bundle_url setting has no digest to compare with; sha256 is then empty.
  bool users_own_address = false;
  std::uint64_t max_bytes = 0;
  unsigned timeout_seconds = 0;
  std::filesystem::path part;  // empty: part_path_for(target)
  // After each block: bytes so far and the announced total (0 when none).
  // Returning false cancels the download.
  std::function<bool(std::uint64_t done, std::uint64_t total)> progress;
  // Optional last check of the complete, digest-checked ".part" file before
  // the rename (a pack's own signature, for instance).
  std::function<Status(const std::filesystem::path& part)> verify;
  // Optional: turns the body into the file's bytes while it arrives (a
  // decompressor). Called with each block, then once with last set and an
  // empty block; returns the bytes to write. The digest is then that of the
  // written bytes. Its error ends the download as DownloadFailure::Decode.
  std::function<Result<std::string>(std::string_view block, bool last)> decode;
  // Tests only: called before each DownloadFileOp; an error fails it.
  DownloadFault fault;
};

enum class DownloadFailure {
  NoDigest,   // sha256 is not 64 characters: nothing is fetched
  Http,       // no answer, an HTTP status of 400-599, or the body failed or was too large
  Digest,     // the bytes arrived but their SHA-256 differs
  Verify,     // the verify callback refused the file
  File,       // the ".part" file or the rename failed
  Cancelled,  // progress returned false
  Decode,     // the decode callback refused the body
};

struct DownloadError {
  DownloadFailure kind;
  std::string description;
};

// target with its extension replaced by "part" ("abc.tlp" -> "abc.part").
std::filesystem::path part_path_for(const std::filesystem::path& target);

// The ownership of one ".part" path, which marks its download as taken: a
// hold on its lock file (".part.lock", naming the owner process) that the
// system drops when the owner ends. Dropping it deletes the ".part" (errors
// ignored) unless release() was called after the ".part" became the target,
// then lets go of the lock.
class DownloadLock {
public:
  DownloadLock(std::filesystem::path part, std::optional<LockFileHold> hold)
      : part_(std::move(part)), hold_(std::move(hold)) {}
  ~DownloadLock();
  DownloadLock(DownloadLock&& o) noexcept
      : part_(std::move(o.part_)), hold_(std::move(o.hold_)), owned_(std::exchange(o.owned_, false)) {}
  DownloadLock& operator=(DownloadLock&&) = delete;
  DownloadLock(const DownloadLock&) = delete;
  DownloadLock& operator=(const DownloadLock&) = delete;

  const std::filesystem::path& path() const { return part_; }
  // The download succeeded and the ".part" is gone: a path made after this
  // moment belongs to another launcher and must not be deleted.
  void release() { owned_ = false; }

private:
  std::filesystem::path part_;
  std::optional<LockFileHold> hold_;
  bool owned_ = true;
};

enum class DownloadLockFailure {
  Held,    // another running launcher is downloading
  NoLock,  // any other file error: download all the same
};

// The lock file of a ".part" path: "abc.part" -> "abc.part.lock".
std::filesystem::path lock_path_for(const std::filesystem::path& part);

// Takes the lock file of part; while another launcher that still runs holds
// it, the download is Held. Once taken, a ".part" already there was left by
// a launcher that ended mid-download: it is deleted, and the ".part" is made
// afresh (exclusively). Any thread.
std::expected<DownloadLock, DownloadLockFailure> lock_download(const std::filesystem::path& part);

// Downloads job.url to job.target. On failure the target is untouched and
// the ".part" file is removed unless it existed before the call (a
// DownloadLock owns it then). Blocks the calling worker thread.
std::expected<void, DownloadError> download_file(const DownloadRequest& job);

}  // namespace tl
