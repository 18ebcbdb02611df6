/*
 * Wraps the platform's file calls in results whose error text can be shown to the player. The
 * readers hand failures to read_failure, which picks the message from the error code, and
 * read_text_file adds a UTF-8 check on top of read_file. Writing fills a temp file first and only
 * then replaces the target.
 */
#include "core/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>

#include "core/paths.h"
#include "core/unicode.h"
#include "platform/file_io.h"
#include "platform/fs.h"

namespace tl {

namespace {

// The order of the tests does not matter, as the codes are distinct; a code not listed gets the
// last, general message.
Result<std::string> read_failure(const std::filesystem::path& p, const std::error_code& ec) {
  if (ec == std::errc::file_too_large) return fail(fmt::format(fmt::runtime(kFileTooLarge), path_text(p)));
  if (ec == std::errc::invalid_argument) return fail(fmt::format(fmt::runtime(kNotRegularFile), path_text(p)));
  if (ec == std::errc::is_a_directory) return fail(fmt::format("não foi possível ler {}", path_text(p)));
  return fail(fmt::format("não foi possível abrir {}", path_text(p)));
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& p, std::uint64_t max_bytes) {
  auto bytes = read_whole_file(p, max_bytes);
  if (!bytes) return read_failure(p, bytes.error());
  return std::move(*bytes);
}

Result<std::string> read_text_file(const std::filesystem::path& p, std::uint64_t max_bytes) {
  auto bytes = read_file(p, max_bytes);
  // A failed read skips the check and keeps its own message.
  if (bytes && !is_valid_utf8(*bytes)) return fail(fmt::format(fmt::runtime(kNotUtf8File), path_text(p)));
  return bytes;
}

Result<std::string> read_file_head(const std::filesystem::path& p, std::uint64_t max_bytes) {
  auto bytes = read_file_part(p, max_bytes, false);
  if (!bytes) return read_failure(p, bytes.error());
  return std::move(*bytes);
}

Result<std::string> read_file_tail(const std::filesystem::path& p, std::uint64_t max_bytes) {
  auto bytes = read_file_part(p, max_bytes, true);
  if (!bytes) return read_failure(p, bytes.error());
  return std::move(*bytes);
}

Status write_file_atomic(const std::filesystem::path& p, std::string_view bytes,
                         const std::filesystem::path& tmp_given) {
  // Joined in native units, so the name needs no text conversion: estado.json gives
  // estado.json.tmp beside it.
  std::filesystem::path tmp = tmp_given.empty() ? std::filesystem::path(p.native() + std::filesystem::path(".tmp").native())
                                                : tmp_given;
  if (auto st = write_and_sync(tmp, bytes); !st) {
    std::error_code ec;
    // The cleanup's own error goes into ec and is dropped, so the caller sees the failure that
    // caused it.
    std::filesystem::remove(tmp, ec);
    return st;
  }
  if (auto st = replace_file(tmp, p); !st) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    return st;
  }
  return {};
}

}  // namespace tl
