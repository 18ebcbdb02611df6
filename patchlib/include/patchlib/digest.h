#pragma once
// SHA-256 digests as 64 lower-case hex characters; compared as text.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tl {

// Digest text of the bytes.
std::string sha256_hex(std::string_view bytes);

// Digest text of the file, read in 64 KiB blocks; the error is the system's
// text for the failed open or read, unchanged. Any thread.
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path);

}  // namespace tl
