#pragma once
// The two formats of the DXVK release archive: a single-member gzip wrapper
// and ustar (with GNU long names). Only what is needed to take two files out.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tl {

inline constexpr std::size_t kGunzipLimit = 128u * 1024u * 1024u;

// The inflated contents of a gzip member; nullopt for a bad header, invalid
// DEFLATE data or more than `limit` bytes of output. The trailer is not checked.
std::optional<std::string> gunzip_member(std::string_view body, std::size_t limit = kGunzipLimit);

// The data of the regular-file entry named `path` (leading "./" ignored);
// nullopt when the walk ends without it. Never reads past `tar`.
std::optional<std::string_view> tar_find(std::string_view tar, std::string_view path);

}  // namespace tl
