/*
 * Downloads a file into a ".part" file beside its target and puts it in place only after it has
 * passed its checks. download_file refuses a request without a usable digest, then fetch_into
 * streams the body through the optional decoder into the file and the SHA-256 together. Digest,
 * sync and the caller's verify must succeed in that order before the rename, so a failure earlier
 * on leaves the target as it was. lock_download is a separate step for callers: it claims the
 * ".part" path before the download and its DownloadLock cleans up afterwards.
 */
#include "net/download.h"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/fatal.h"
#include "core/paths.h"
#include "net/transport.h"
#include "platform/file_io.h"
#include "platform/fs.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

struct Sha256 {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
  Sha256() {
    // A worker may still hash while the program ends and OpenSSL cleans up.
    static std::once_flag once;
    std::call_once(once, [] {
      OPENSSL_init_crypto(0, nullptr);
      watch_program_end();
    });
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) fatal("SHA-256 init failed");
  }
  void update(std::string_view bytes) {
    if (EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) fatal("SHA-256 update failed");
  }
  // Finalizes the context, so it can be called once, after the last update. Each byte gives two
  // lower-case digits, high half first: 0x3f gives 3 and 15, written "3f". The expected digest is
  // compared as text and must be lower case too.
  std::string hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) fatal("SHA-256 final failed");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
      out += kDigits[md[i] >> 4];
      out += kDigits[md[i] & 15];
    }
    return out;
  }
};

std::unexpected<DownloadError> failure(DownloadFailure kind, std::string text) {
  return std::unexpected(DownloadError{kind, std::move(text)});
}

// The ".part" file's errors carry the system's description, as the other file helpers' do.
std::string file_failure(std::string_view what, const fs::path& part, const std::error_code& ec) {
  return fmt::format("não foi possível {} {}: {}", what, path_text(part), file_error_text(ec));
}

std::expected<void, DownloadError> fetch_into(const DownloadRequest& job, const fs::path& part) {
  std::error_code ec;
  if (part.has_parent_path()) fs::create_directories(part.parent_path(), ec);
  auto out = open_file_writer(part);
  if (!out) return failure(DownloadFailure::File, file_failure("criar", part, out.error()));

  Sha256 sha;
  std::uint64_t done = 0;
  std::error_code write_error;
  bool cancelled = false;
  BodyReader reader;
  reader.limit = job.max_bytes;
  std::optional<std::string> decode_error;
  auto injected = [&](DownloadFileOp op, const fs::path& p) -> std::optional<std::error_code> {
    if (!job.fault) return std::nullopt;
    return job.fault(op, p);
  };
  auto write = [&](std::string_view bytes) {
    // An injected fault first writes half of the block, 50 of 100 bytes, so that a test meets a
    // partly written file.
    if (auto e = injected(DownloadFileOp::WritePart, part)) {
      (void)out->write(bytes.substr(0, bytes.size() / 2));
      write_error = *e;
      return false;
    }
    write_error = out->write(bytes);
    if (write_error) return false;
    // Hashes what went into the file, so with a decoder the expected digest is that of the decoded
    // content.
    sha.update(bytes);
    return true;
  };
  reader.sink = [&](std::string_view block, std::uint64_t total) {
    std::string decoded;
    if (job.decode) {
      auto d = job.decode(block, false);
      if (!d) {
        decode_error = d.error();
        return false;
      }
      decoded = std::move(*d);
    }
    if (!write(job.decode ? std::string_view(decoded) : block)) return false;
    // Progress counts the bytes as received, before decoding, to stay comparable with total.
    done += block.size();
    if (job.progress && !job.progress(done, total)) {
      cancelled = true;
      return false;
    }
    return true;
  };

  HttpResult r = get_with_http_fallback(job.url, job.timeout_seconds, reader);
  // The empty block with true tells the decoder that the input has ended and collects what it
  // still holds. This happens only after a complete transfer; a failed write here is caught by the
  // write_error check below.
  if (r && job.decode && !write_error && !cancelled && !decode_error) {
    auto rest = job.decode({}, true);
    if (!rest) decode_error = rest.error();
    else write(*rest);
  }
  // Closed before any result is judged, so no return below leaves the file open and verify and the
  // rename work on a closed file. The causes set by the sink are tested before r, because a
  // transfer the sink stopped could otherwise be reported as an HTTP failure.
  std::error_code close_error = out->close();
  if (write_error) return failure(DownloadFailure::File, file_failure("gravar", part, write_error));
  if (cancelled) return failure(DownloadFailure::Cancelled, "download cancelado");
  if (decode_error) return failure(DownloadFailure::Decode, *decode_error);
  if (!r) return failure(DownloadFailure::Http, r.error().description);
  if (close_error) return failure(DownloadFailure::File, file_failure("gravar", part, close_error));
  const bool unpinned = job.users_own_address && job.sha256.empty();
  if (!unpinned && sha.hex() != job.sha256) return failure(DownloadFailure::Digest, "hash do download não confere");
  if (auto e = injected(DownloadFileOp::SyncPart, part))
    return failure(DownloadFailure::File, file_failure("gravar", part, *e));
  // Synced before the rename, so the target's name is not given to data that has yet to reach the
  // disk.
  if (auto st = sync_file(part); !st) return failure(DownloadFailure::File, st.error());
  if (job.verify) {
    if (auto st = job.verify(part); !st) return failure(DownloadFailure::Verify, st.error());
  }
  if (auto e = injected(DownloadFileOp::RenamePart, job.target))
    return failure(DownloadFailure::File, file_failure("substituir", job.target, *e));
  if (auto st = replace_file(part, job.target); !st) return failure(DownloadFailure::File, st.error());
  return {};
}

}  // namespace

// Replaces the extension, "game.swf" to "game.part", while lock_path_for appends to the name:
// "game.part.lock".
fs::path part_path_for(const fs::path& target) {
  fs::path p = target;
  p.replace_extension("part");
  return p;
}

// After a successful download the part has been renamed away; the removal then finds nothing, and
// its error is ignored.
DownloadLock::~DownloadLock() {
  if (!owned_ || part_.empty()) return;
  std::error_code ec;
  fs::remove(part_, ec);
}

fs::path lock_path_for(const fs::path& part) {
  fs::path p = part;
  p += ".lock";
  return p;
}

std::expected<DownloadLock, DownloadLockFailure> lock_download(const fs::path& part) {
  auto hold = hold_lock_file(lock_path_for(part));
  if (!hold) {
    if (hold.error() == std::errc::device_or_resource_busy) return std::unexpected(DownloadLockFailure::Held);
    return std::unexpected(DownloadLockFailure::NoLock);
  }
  // Ours now: what lies at the ".part" path was left by an owner that is gone.
  std::error_code ec;
  fs::remove(part, ec);
  // Creates the file only if none is there, so a leftover that could not be removed is reported as
  // Held instead of being reused.
  std::error_code made = create_new_file(part);
  if (made == std::errc::file_exists) return std::unexpected(DownloadLockFailure::Held);  // could not be removed
  if (made) return std::unexpected(DownloadLockFailure::NoLock);
  return DownloadLock(part, std::move(*hold));
}

std::expected<void, DownloadError> download_file(const DownloadRequest& job) {
  const bool unpinned = job.users_own_address && job.sha256.empty();
  // A SHA-256 in hex has 64 characters. An empty digest passes only for the user's own address;
  // one of 10 characters is refused even there, before anything is fetched.
  if (job.sha256.size() != 64 && !unpinned) return failure(DownloadFailure::NoDigest, "download sem hash: recusado");
  fs::path part = job.part.empty() ? part_path_for(job.target) : job.part;
  std::error_code ec;
  // After lock_download the part already exists, so a failure leaves its removal to the
  // DownloadLock. Without the lock, a part that this call created is removed here.
  bool part_existed = fs::exists(part, ec);
  auto result = fetch_into(job, part);
  if (!result && !part_existed) fs::remove(part, ec);
  return result;
}

}  // namespace tl
