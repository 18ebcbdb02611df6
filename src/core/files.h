#pragma once
// Whole-file reading and the one atomic write: sibling temp file, flush, rename.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tl {

// Reads the whole file when it is a regular file of at most max_bytes: a
// pipe, a device or a larger file fails at once (a FIFO is never waited on,
// /dev/zero never read), as a file that cannot be read does. Every reader
// passes the cap that fits its kind of file. The error text names the path.
// Any thread.
inline constexpr std::string_view kFileTooLarge = "{} é grande demais";
inline constexpr std::string_view kNotRegularFile = "{} não é um arquivo comum";
Result<std::string> read_file(const std::filesystem::path& p, std::uint64_t max_bytes);

// Reads the whole file as UTF-8 text: a file that is not valid UTF-8 fails
// like one that cannot be read (kNotUtf8File with the path).
inline constexpr std::string_view kNotUtf8File = "{} não é texto UTF-8";
Result<std::string> read_text_file(const std::filesystem::path& p, std::uint64_t max_bytes);

// At most the first / the last max_bytes of a regular file, without reading
// the rest of it (logs may be large); the error text names the path. Any thread.
Result<std::string> read_file_head(const std::filesystem::path& p, std::uint64_t max_bytes);
Result<std::string> read_file_tail(const std::filesystem::path& p, std::uint64_t max_bytes);

// Writes bytes to `tmp` (default: p + ".tmp"), flushes it to disk and renames
// it over p. On failure p is untouched and the temp file is removed.
Status write_file_atomic(const std::filesystem::path& p, std::string_view bytes,
                         const std::filesystem::path& tmp = {});

}  // namespace tl
